/*
 * Puts the launcher's icon and menu into the notification area and turns Qt's signals into events
 * on the broadcast channel. `start` builds a heap-allocated `State`, wires the menu actions and
 * the icon's activation to its `send`, and hands it to the returned handle. Destroying that state
 * takes the icon and the menu down together.
 */
#include "tray/tray.hpp"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QThread>

#include "common/log.hpp"

namespace qm::tray {

namespace {

const log::Logger log{"quillmarsh_launcher::tray"};

IconClick click_of(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: return IconClick::Left;
        case QSystemTrayIcon::DoubleClick: return IconClick::DoubleLeft;
        case QSystemTrayIcon::Context: return IconClick::Context;
        case QSystemTrayIcon::MiddleClick: return IconClick::Middle;
        case QSystemTrayIcon::Unknown: break;
    }
    return IconClick::Unknown;
}

}  // namespace

struct TrayHandle::State {
    explicit State(TraySender s) : sender(std::move(s)) {}
    ~State() {
        if (icon) icon->hide();  // the notification area lets go of the icon now, not when Qt gets round to it
        // The icon goes before the menu it refers to; `setContextMenu` takes no ownership, so both
        // are deleted here.
        delete icon;
        delete menu;
    }

    void send(std::optional<TrayEvent> event) {
        if (!event) return;
        log.debug("Tray event", {{"event", std::string(to_string(*event))}});
        (void)sender.send(*event);  // nobody listening: the choice is lost, as it would be on Windows
    }

    TraySender sender;
    QMenu* menu = nullptr;
    QSystemTrayIcon* icon = nullptr;
};

Result<TrayHandle, std::string> TrayHandle::start(TraySender sender, const ui::ImageHandle& picture) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Checked first, because the pixmap, menu and icon below need a QApplication and its thread.
    if (!app || QThread::currentThread() != app->thread()) return err(std::string(kErrorCreateWindow));
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !picture) return err(std::string(kErrorAddIcon));
    const QIcon icon(QPixmap::fromImage(picture.image()));

    auto state = std::make_unique<State>(std::move(sender));
    // The handlers keep this address: moving the handle moves only the pointer, and the
    // connections end with the menu and icon that `State` deletes.
    State* raw = state.get();
    state->menu = new QMenu();
    for (const MenuItem& item : menu_items()) {
        if (item.separator()) {
            state->menu->addSeparator();
            continue;
        }
        QAction* action = state->menu->addAction(QString::fromUtf8(item.text.data(), qsizetype(item.text.size())));
        // The id is copied into the handler, so choosing item 3 sends `StopGame`.
        QObject::connect(action, &QAction::triggered, state->menu,
                         [raw, id = item.id] { raw->send(event_for_menu_choice(id)); });
    }
    state->icon = new QSystemTrayIcon(icon);
    const std::string tip = tooltip_text(kTooltip);
    state->icon->setToolTip(QString::fromUtf8(tip.data(), qsizetype(tip.size())));
    state->icon->setContextMenu(state->menu);
    QObject::connect(state->icon, &QSystemTrayIcon::activated, state->icon,
                     [raw](QSystemTrayIcon::ActivationReason reason) { raw->send(event_for_click(click_of(reason))); });
    state->icon->show();
    // Returning here destroys `state`, which removes the half-started icon and its menu.
    if (!state->icon->isVisible()) return err(std::string(kErrorAddIcon));
    log.info("Tray icon shown");
    return TrayHandle(std::move(state));
}

TrayHandle::TrayHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where `State` is complete, as `unique_ptr` needs to delete it.
TrayHandle::TrayHandle(TrayHandle&&) noexcept = default;
TrayHandle& TrayHandle::operator=(TrayHandle&&) noexcept = default;
TrayHandle::~TrayHandle() {
    // A moved-from handle holds no state and logs nothing.
    if (state_) log.info("Tray icon removed");
}

}  // namespace qm::tray
