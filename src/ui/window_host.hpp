// The one window of the program: frameless and fixed in size unless asked otherwise, centred on the screen,
// painted through OpenGL when a context can be made (a probe first: QOpenGLWindow has no failure path) and
// by the raster engine otherwise. It turns Qt's events into the layer's events, never closes by itself (a
// close request is handed on as a window event), and carries out the window commands of the tasks.
#pragma once

#include <QPoint>
#include <qnamespace.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/events.hpp"
#include "ui/handles.hpp"
#include "ui/task.hpp"
#include "ui/types.hpp"

class QEvent;
class QTouchEvent;
class QPainter;
class QWindow;

namespace qm::ui {

struct WindowSettings {
    // Auto: OpenGL on a graphics device, else raster (OpenGL drawn by the processor is slower than the raster
    // engine and takes long to load). OpenGl: OpenGL whenever a context can be made, else raster.
    enum class Renderer : std::uint8_t { Auto, Raster, OpenGl };

    std::string title;
    Size size{1280, 720};
    bool resizable = false;
    bool decorations = false;
    bool visible = true;
    std::optional<ImageHandle> icon;
    Renderer renderer = Renderer::Auto;
};

class WindowHost {
public:
    struct Callbacks {
        std::function<void(const Event&)> event;
        std::function<void(const WindowEvent&)> window_event;
        std::function<void(QPainter&, Size)> paint;  // one frame of the given logical size
    };

    WindowHost(const WindowSettings& settings, Callbacks callbacks);  // a QGuiApplication must exist
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool gpu() const { return gpu_; }
    QWindow& window() { return *window_; }
    Size size() const;
    float scale_factor() const;
    WindowInfo info() const;

    void request_redraw();
    void set_cursor(CursorShape shape);
    void set_title(const std::string& title);
    void run(WindowCommand command);
    void write_clipboard(const std::string& text);
    std::string read_clipboard() const;

    // Takes one Qt event of the window; true when it was consumed. Public so that tests can feed events.
    bool handle(QEvent& event);

private:
    void send(const Event& event);
    // Sends ModifiersChanged when the set differs from the one seen last.
    void note_modifiers(Qt::KeyboardModifiers modifiers);
    void send_touch(const QTouchEvent& event);
    void check_scale();

    std::unique_ptr<QWindow> window_;
    Callbacks callbacks_;
    bool gpu_ = false;
    float scale_ = 1;
    CursorShape cursor_ = CursorShape::Arrow;
    // A drag the window manager could not take over: the window follows the pointer until the release.
    std::optional<QPoint> manual_drag_;
    bool left_down_ = false;
    QPoint left_press_;  // where the held left button went down, on the screen
    std::optional<Modifiers> modifiers_;  // the set seen last
};

}  // namespace qm::ui
