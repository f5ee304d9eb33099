// Where frames go: an OpenGL window (the GPU path), a raster window (the software fallback), or an image
// rendered through the OpenGL paint engine offscreen. Rendering into a plain QImage is Renderer::render.
#pragma once

#include <QOpenGLWindow>
#include <QRasterWindow>
#include <QSurfaceFormat>
#include <functional>
#include <optional>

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
