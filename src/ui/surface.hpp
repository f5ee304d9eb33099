// Where frames go: an OpenGL window (the GPU path), a raster window (the software fallback), or an image
// rendered through the OpenGL paint engine offscreen. Rendering into a plain QImage is Renderer::render.
#pragma once

#include <QOpenGLWindow>
#include <QRasterWindow>
#include <QSurfaceFormat>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/types.hpp"

class QImage;
class QPainter;

namespace qm::ui {

// QPainter's OpenGL engine draws rounded shapes and clips through the stencil buffer: without 8 stencil bits
// they come out wrong. Four samples smooth the edges.
QSurfaceFormat surface_format();

// Whether an OpenGL context of that format can be made here. QOpenGLWindow has no failure path of its own,
// so the window host asks first and takes a raster window when the answer is no.
bool opengl_available();

// What the window host's automatic choice finds: no OpenGL at all, OpenGL drawn by the processor (Mesa's
// llvmpipe and its kin), or OpenGL on a graphics device.
enum class GlSupport : std::uint8_t { None, Software, Hardware };
// Without a graphics device node (a DRM node, NVIDIA's, or WSL's) the only OpenGL there is runs on the
// processor: it is then answered without loading a driver or making a context, which costs a quarter of a
// second or more. Otherwise a context is made and its renderer's name read.
GlSupport probe_opengl();
// Whether an OpenGL renderer's name (GL_RENDERER) is a processor-side one, which paints QPainter's
// work slower than the raster engine does.
bool is_software_renderer(std::string_view renderer);

// Paints one frame of the given logical size.
using PaintFn = std::function<void(QPainter&, Size)>;
// Sees every event of the window first; true when it took the event.
using EventFn = std::function<bool(QEvent&)>;

class RasterWindow : public QRasterWindow {
public:
    explicit RasterWindow(PaintFn paint, EventFn events = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    PaintFn paint_;
    EventFn events_;
};

class GlWindow : public QOpenGLWindow {
public:
    explicit GlWindow(PaintFn paint, EventFn events = {});

protected:
    void paintGL() override;
    bool event(QEvent* event) override;

private:
    PaintFn paint_;
    EventFn events_;
};

// One frame painted through the OpenGL paint engine into a multisampled framebuffer, read back as a
// premultiplied ARGB image of logical × scale pixels. Nothing when no OpenGL context can be made.
std::optional<QImage> render_gl(const PaintFn& paint, Size logical, float scale = 1);

}  // namespace qm::ui
