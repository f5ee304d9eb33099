/*
 * Paints frames through one caller-supplied function into a raster window, an OpenGL window or an
 * offscreen framebuffer, and finds out which kind of OpenGL the machine offers. The three targets
 * share paint_frame, so each starts from a cleared surface and works in logical units. The probes
 * and render_gl build short-lived contexts with the same surface_format that GlWindow uses, so a
 * probe tests what the window will ask for.
 */
#include "ui/surface.hpp"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QOpenGLFunctions>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

namespace qm::ui {
namespace {

// Clears to transparent, then paints over it.
void paint_frame(QPainter& p, const PaintFn& paint, Size logical) {
    // Source mode replaces the pixels; under SourceOver a transparent fill would change nothing
    // and the previous frame would show through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, logical.width, logical.height), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (paint) paint(p, logical);
}

}  // namespace

QSurfaceFormat surface_format() {
    QSurfaceFormat format;
    format.setStencilBufferSize(8);
    format.setSamples(4);
    format.setAlphaBufferSize(8);
    return format;
}

namespace {

// The renderer's name of a context of the window's format; none when no such context can be made current.
std::optional<std::string> context_renderer() {
    QOffscreenSurface surface;
    surface.setFormat(surface_format());
    surface.create();
    QOpenGLContext context;
    context.setFormat(surface_format());
    if (!context.create() || !surface.isValid()) return std::nullopt;
    if (!context.makeCurrent(&surface)) return std::nullopt;
    // The string can only be read while the context is current, and is copied before it is
    // released. A null name still yields a value, so a nameless renderer does not count as missing
    // OpenGL.
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = name ? name : "";
    context.doneCurrent();
    return renderer;
}

bool graphics_device_present() {
    std::error_code ec;
    for (const char* node : {"/dev/nvidia0", "/dev/dxg"})
        if (std::filesystem::exists(node, ec)) return true;
    // With the error_code overloads a missing or unreadable directory ends the loop instead of
    // throwing, and the answer is then false.
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card")) return true;
    }
    return false;
}

}  // namespace

bool opengl_available() { return context_renderer().has_value(); }

bool is_software_renderer(std::string_view renderer) {
    std::string lower(renderer);
    // Going through unsigned char matters: std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

GlSupport probe_opengl() {
    // This answer does not prove that a context can be made; opengl_available tests that.
    if (!graphics_device_present()) return GlSupport::Software;
    const auto renderer = context_renderer();
    if (!renderer) return GlSupport::None;
    return is_software_renderer(*renderer) ? GlSupport::Software : GlSupport::Hardware;
}

RasterWindow::RasterWindow(PaintFn paint, EventFn events) : paint_(std::move(paint)), events_(std::move(events)) {}

bool RasterWindow::event(QEvent* event) {
    // An event the filter takes never reaches Qt's own handling, paint events included.
    if (events_ && events_(*event)) return true;
    return QRasterWindow::event(event);
}

bool GlWindow::event(QEvent* event) {
    if (events_ && events_(*event)) return true;
    return QOpenGLWindow::event(event);
}

void RasterWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_frame(p, paint_, {float(width()), float(height())});
}

GlWindow::GlWindow(PaintFn paint, EventFn events)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate), paint_(std::move(paint)), events_(std::move(events)) {
    // The format has to be in place before the native window is created.
    setFormat(surface_format());
}

void GlWindow::paintGL() {
    QPainter p(this);
    paint_frame(p, paint_, {float(width()), float(height())});
}

std::optional<QImage> render_gl(const PaintFn& paint, Size logical, float scale) {
    QOffscreenSurface surface;
    surface.setFormat(surface_format());
    surface.create();
    QOpenGLContext context;
    context.setFormat(surface_format());
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
    // Rounds up so that a partial pixel is kept: 101 × 1.5 = 151.5 gives 152. An empty size still
    // gives one pixel.
    const int w = std::max(1, int(std::ceil(logical.width * scale)));
    const int h = std::max(1, int(std::ceil(logical.height * scale)));
    QImage image;
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(4);
        QOpenGLFramebufferObject fbo(w, h, format);
        if (!fbo.isValid() || !fbo.bind()) {
            context.doneCurrent();
            return std::nullopt;
        }
        QOpenGLPaintDevice device(w, h);
        // Lets paint keep logical coordinates: at scale 2, a width of 100 covers 200 pixels.
        device.setDevicePixelRatio(scale);
        {
            // The painter's scope ends before the read-back, so its pending drawing is flushed
            // into the framebuffer first.
            QPainter p(&device);
            paint_frame(p, paint, logical);
        }
        fbo.release();
        image = fbo.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    context.doneCurrent();
    return image;
}

}  // namespace qm::ui
