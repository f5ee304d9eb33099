/*
 * Owns the program's window and translates between Qt and the layer. The constructor picks an
 * OpenGL or a raster window and gives it two functions, one for painting and one that passes Qt's
 * events to handle(). From there input goes out through the event callback, while focus, close,
 * move and scale changes go out through the window event callback. Commands come back in through
 * run(), which relies on the press that handle() remembered when it starts a drag. The held
 * modifiers and the scale are kept as last reported, so that only changes are sent.
 */
#include "ui/window_host.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintDeviceWindow>
#include <QPixmap>
#include <QScreen>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>

#include "ui/surface.hpp"

namespace qm::ui {
namespace {

Modifiers modifiers_of(Qt::KeyboardModifiers m) {
    return {.shift = m.testFlag(Qt::ShiftModifier),
            .ctrl = m.testFlag(Qt::ControlModifier),
            .alt = m.testFlag(Qt::AltModifier),
            .logo = m.testFlag(Qt::MetaModifier)};
}

MouseButton button_of(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Other;
    }
}

// The character comes from the key code and the text from what Qt says was typed, so a shortcut
// can be matched whatever the modifiers make of the text: Shift+A gives the character 'a' and the
// text "A". Keys outside the tables leave the key and the character at their defaults.
KeyEvent key_of(const QKeyEvent& e) {
    KeyEvent k;
    k.modifiers = modifiers_of(e.modifiers());
    const int code = e.key();
    switch (code) {
        case Qt::Key_Tab: k.key = NamedKey::Tab; break;
        // Qt reports Shift+Tab as a key of its own.
        case Qt::Key_Backtab: k.key = NamedKey::Tab; k.modifiers.shift = true; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: k.key = NamedKey::Enter; break;
        case Qt::Key_Escape: k.key = NamedKey::Escape; break;
        case Qt::Key_Backspace: k.key = NamedKey::Backspace; break;
        case Qt::Key_Delete: k.key = NamedKey::Delete; break;
        case Qt::Key_Left: k.key = NamedKey::Left; break;
        case Qt::Key_Right: k.key = NamedKey::Right; break;
        case Qt::Key_Up: k.key = NamedKey::Up; break;
        case Qt::Key_Down: k.key = NamedKey::Down; break;
        case Qt::Key_Home: k.key = NamedKey::Home; break;
        case Qt::Key_End: k.key = NamedKey::End; break;
        case Qt::Key_PageUp: k.key = NamedKey::PageUp; break;
        case Qt::Key_PageDown: k.key = NamedKey::PageDown; break;
        case Qt::Key_Space: k.key = NamedKey::Space; break;
        default: break;
    }
    if (code >= Qt::Key_A && code <= Qt::Key_Z) k.character = char32_t(U'a' + (code - Qt::Key_A));
    if (code >= Qt::Key_0 && code <= Qt::Key_9) k.character = char32_t(U'0' + (code - Qt::Key_0));
    k.text = e.text().toStdString();
    return k;
}

Point point_of(const QPointF& p) { return {float(p.x()), float(p.y())}; }

// The modifiers held once the key event is over. Qt reports a modifier key's own flag as it was before the
// press or release on some platforms and after it on others: the key itself says which way it went.
Qt::KeyboardModifiers held_after(const QKeyEvent& e) {
    Qt::KeyboardModifiers held = e.modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (e.key()) {
        case Qt::Key_Shift: own = Qt::ShiftModifier; break;
        case Qt::Key_Control: own = Qt::ControlModifier; break;
        case Qt::Key_Alt: own = Qt::AltModifier; break;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: own = Qt::MetaModifier; break;
        // Any other key leaves the reported set as it is.
        default: return held;
    }
    // A press sets the key's own flag and a release clears it, whichever way Qt reported it:
    // pressing Shift gives a set with Shift even if the event came without it.
    held.setFlag(own, e.type() == QEvent::KeyPress);
    return held;
}

}  // namespace

// Both functions handed to the window capture this object, so it has to stay at one address for as
// long as the window lives; copying is deleted for the class, which rules out moving too.
WindowHost::WindowHost(const WindowSettings& settings, Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    PaintFn paint = [this](QPainter& p, Size size) {
        if (callbacks_.paint) callbacks_.paint(p, size);
    };
    EventFn events = [this](QEvent& e) { return handle(e); };
    // Settled before the window is made, since the choice decides its class. Auto takes OpenGL
    // only when the probe finds hardware behind it; an explicit OpenGl takes whatever context can
    // be made. Both fall back to raster.
    switch (settings.renderer) {
        case WindowSettings::Renderer::Auto: gpu_ = probe_opengl() == GlSupport::Hardware; break;
        case WindowSettings::Renderer::OpenGl: gpu_ = opengl_available(); break;
        case WindowSettings::Renderer::Raster: gpu_ = false; break;
    }
    if (gpu_) window_ = std::make_unique<GlWindow>(std::move(paint), std::move(events));
    else window_ = std::make_unique<RasterWindow>(std::move(paint), std::move(events));

    Qt::WindowFlags flags = Qt::Window;
    if (!settings.decorations) flags |= Qt::FramelessWindowHint;
    window_->setFlags(flags);
    const QSize size(int(settings.size.width), int(settings.size.height));
    window_->resize(size);
    // Equal minimum and maximum sizes are what fix the window's size.
    if (!settings.resizable) {
        window_->setMinimumSize(size);
        window_->setMaximumSize(size);
    }
    window_->setTitle(QString::fromStdString(settings.title));
    if (settings.icon && *settings.icon) {
        // The application's icon too: the toolkit gives it to what it makes without us (a menu's window, say).
        const QIcon icon(QPixmap::fromImage(settings.icon->image()));
        window_->setIcon(icon);
        QGuiApplication::setWindowIcon(icon);
    }
    // A window without a screen is placed on the primary one, and with no screen at all it keeps
    // its position. The available geometry leaves out panels and may not start at zero, hence the
    // added origin: 1280x720 in an area of 1920x1040 at (0, 0) goes to (320, 160).
    if (QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        // QRect::center() rounds down from the last pixel inside (639 for a width of 1280), which would put
        // the window one pixel past the screen's left and top edges.
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    // Recorded before the window is shown, so that the first expose at the same ratio doesn't
    // count as a change of scale.
    scale_ = float(window_->devicePixelRatio());
    if (settings.visible) window_->show();
}

// Defined here because the header only declares QWindow, and the unique_ptr needs the whole type
// to delete it.
WindowHost::~WindowHost() = default;

Size WindowHost::size() const { return {float(window_->width()), float(window_->height())}; }

// Read afresh from the window, whereas `scale_` holds the value last noted by check_scale().
float WindowHost::scale_factor() const { return float(window_->devicePixelRatio()); }

// Asking for winId() makes Qt create the native window if it doesn't exist yet.
WindowInfo WindowHost::info() const {
    return {.scale_factor = scale_factor(),
            .visible = window_->isVisible(),
            .minimized = window_->windowStates().testFlag(Qt::WindowMinimized),
            .id = std::uint64_t(window_->winId())};
}

// A paint-device window repaints what was marked dirty: requestUpdate() alone would paint nothing.
void WindowHost::request_redraw() { static_cast<QPaintDeviceWindow&>(*window_).update(); }

void WindowHost::set_cursor(CursorShape shape) {
    // `cursor_` starts as the arrow, which is what a window with no cursor set shows, so the first
    // request for an arrow can be skipped as well.
    if (shape == cursor_) return;
    cursor_ = shape;
    switch (shape) {
        case CursorShape::Arrow: window_->unsetCursor(); break;
        case CursorShape::PointingHand: window_->setCursor(Qt::PointingHandCursor); break;
        case CursorShape::IBeam: window_->setCursor(Qt::IBeamCursor); break;
    }
}

void WindowHost::set_title(const std::string& title) { window_->setTitle(QString::fromStdString(title)); }

void WindowHost::run(WindowCommand command) {
    switch (command) {
        case WindowCommand::Drag:
            // Only a held left button can drag; without a window manager that takes the move over, the window
            // follows the pointer itself until the release, from where the press was: the pointer may have
            // moved on while the press went through the update.
            if (!left_down_) return;
            // What is kept is the pointer's offset inside the window, in screen coordinates: a
            // press at (500, 300) on a window at (400, 250) gives (100, 50). handle() subtracts it
            // from each later pointer position.
            if (!window_->startSystemMove()) manual_drag_ = left_press_ - window_->position();
            return;
        case WindowCommand::Minimize: window_->showMinimized(); return;
        case WindowCommand::Hide: window_->hide(); return;
        case WindowCommand::Show:
            // A minimized window needs showNormal() to leave that state.
            if (window_->windowStates().testFlag(Qt::WindowMinimized)) window_->showNormal();
            else window_->show();
            return;
        case WindowCommand::Focus:
            // Shown first, because a hidden window can't take the focus. Activation is only a
            // request, which the window system may turn down.
            window_->show();
            window_->raise();
            window_->requestActivate();
            return;
        case WindowCommand::Exit: return;  // the program loop ends itself
    }
}

void WindowHost::write_clipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string WindowHost::read_clipboard() const { return QGuiApplication::clipboard()->text().toStdString(); }

void WindowHost::send(const Event& event) {
    if (callbacks_.event) callbacks_.event(event);
}

// Called before the input event it came with is sent, so the receiver knows the modifiers by the
// time it handles a press or a key. While `modifiers_` is empty, at the start and after a focus
// change, even an empty set counts as news and is sent.
void WindowHost::note_modifiers(Qt::KeyboardModifiers m) {
    const Modifiers now = modifiers_of(m);
    if (modifiers_ == now) return;
    modifiers_ = now;
    send(ModifiersChanged{now});
}

// Each finger of a touch event by its state; a cancelled touch loses every finger.
void WindowHost::send_touch(const QTouchEvent& e) {
    for (const QEventPoint& p : e.points()) {
        const auto id = std::uint64_t(p.id());
        const Point at = point_of(p.scenePosition());  // a window's scene is the window
        if (e.type() == QEvent::TouchCancel) {
            send(FingerLost{id, at});
            continue;
        }
        // A finger that stayed still while another one moved falls to the default and sends
        // nothing.
        switch (p.state()) {
            case QEventPoint::State::Pressed: send(FingerPressed{id, at}); break;
            case QEventPoint::State::Updated: send(FingerMoved{id, at}); break;
            case QEventPoint::State::Released: send(FingerLifted{id, at}); break;
            default: break;
        }
    }
}

void WindowHost::check_scale() {
    const float now = float(window_->devicePixelRatio());
    if (now == scale_) return;
    // Stored before the callback runs, so a check made from inside it finds nothing new. The
    // redraw is needed because the same logical size now covers a different number of pixels.
    scale_ = now;
    if (callbacks_.window_event) callbacks_.window_event({WindowEvent::Kind::Rescaled, now, {}});
    request_redraw();
}

// A true result means the event was consumed here. The false cases still do their work first, but
// leave the event to Qt's own handling as well.
bool WindowHost::handle(QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseMove: {
            auto& e = static_cast<QMouseEvent&>(event);
            note_modifiers(e.modifiers());
            // While the window follows the pointer, moves only place the window and aren't sent
            // on. Screen coordinates are used since positions inside the window shift as it moves:
            // with an offset of (100, 50), a pointer at (520, 310) puts the window at (420, 260).
            if (manual_drag_) {
                window_->setPosition(e.globalPosition().toPoint() - *manual_drag_);
                return true;
            }
            send(MouseMoved{point_of(e.position())});
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {  // the second press of a double click comes as its own event
            auto& e = static_cast<QMouseEvent&>(event);
            note_modifiers(e.modifiers());
            // Noted before the press is sent, because the receiver may answer it with a Drag
            // command, which needs both values.
            if (e.button() == Qt::LeftButton) {
                left_down_ = true;
                left_press_ = e.globalPosition().toPoint();
            }
            send(MousePressed{point_of(e.position()), button_of(e.button())});
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto& e = static_cast<QMouseEvent&>(event);
            note_modifiers(e.modifiers());
            // Ends a drag in either form; the release is still sent on afterwards.
            if (e.button() == Qt::LeftButton) {
                left_down_ = false;
                manual_drag_.reset();
            }
            send(MouseReleased{point_of(e.position()), button_of(e.button())});
            return true;
        }
        case QEvent::Leave: send(CursorLeft{}); return false;
        case QEvent::Wheel: {
            auto& e = static_cast<QWheelEvent&>(event);
            note_modifiers(e.modifiers());
            const bool pixels = !e.pixelDelta().isNull();
            // Pixel deltas, which touchpads tend to give, go through as they are. Otherwise the
            // angle is turned into wheel steps: Qt counts 120 for one notch of a common wheel, so
            // 120 becomes 1 and a finer wheel's 60 becomes 0.5. The flag tells the receiver which
            // unit it got.
            const QPointF d = pixels ? QPointF(e.pixelDelta()) : QPointF(e.angleDelta()) / 120.0;
            send(WheelScrolled{point_of(e.position()), {float(d.x()), float(d.y())}, pixels});
            return true;
        }
        case QEvent::KeyPress:
            // The set is corrected for the key itself first, so pressing Ctrl sends the change of
            // modifiers and then the key.
            note_modifiers(held_after(static_cast<QKeyEvent&>(event)));
            send(KeyPressed{key_of(static_cast<QKeyEvent&>(event))});
            return true;
        case QEvent::KeyRelease:
            note_modifiers(held_after(static_cast<QKeyEvent&>(event)));
            send(KeyReleased{key_of(static_cast<QKeyEvent&>(event))});
            return true;
        case QEvent::FocusOut:
            // The release may go to another window once the focus is lost; a drag left on would
            // make this window follow the pointer with no button held.
            left_down_ = false;
            manual_drag_.reset();
            send(WindowUnfocused{});
            if (callbacks_.window_event) callbacks_.window_event({WindowEvent::Kind::Unfocused, scale_, {}});
            return false;
        case QEvent::FocusIn:
            modifiers_.reset();  // whatever was seen before, the window learns the set anew
            // Asks for the keyboard's present state, as modifiers may have been pressed or
            // released while another window had the focus.
            note_modifiers(QGuiApplication::queryKeyboardModifiers());
            if (callbacks_.window_event) callbacks_.window_event({WindowEvent::Kind::Focused, scale_, {}});
            return false;
        // Left unaccepted, so that Qt goes on making mouse events of the touch for everything else.
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            send_touch(static_cast<QTouchEvent&>(event));
            event.ignore();
            return false;
        case QEvent::Close:
            // The application decides: the window never closes by itself.
            event.ignore();
            // Only the request is passed on; the window stays open until something else ends it.
            if (callbacks_.window_event) callbacks_.window_event({WindowEvent::Kind::CloseRequested, scale_, {}});
            return true;
        case QEvent::Move:
            if (callbacks_.window_event) {
                const QPoint p = static_cast<QMoveEvent&>(event).pos();
                callbacks_.window_event({WindowEvent::Kind::Moved, scale_, {float(p.x()), float(p.y())}});
            }
            return false;
        // A new pixel ratio can show up with any of these, and the check does nothing when the
        // ratio is unchanged.
        case QEvent::Expose:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
            check_scale();
            return false;
        default: return false;
    }
}

}  // namespace qm::ui
