/*
 * Shows a text in a modal message box if someone could see and close it; building the box is
 * separate from showing it, so a box can also be made under an existing QApplication.
 */
#include "app/runtime/notice.hpp"

#include <QApplication>
#include <QMessageBox>

#include "app/runtime/run.hpp"
#include "platform/platform.hpp"

namespace qm::app {

namespace {

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool a_user_can_see_it() {
    // A platform named here decides alone, without a look at the display. The prefix test also
    // covers longer names such as "minimalegl".
    if (auto platform = platform::env("QT_QPA_PLATFORM"))
        return !(platform->starts_with("offscreen") || platform->starts_with("minimal"));
    return platform::desktop_available();
}

}  // namespace

std::unique_ptr<QMessageBox> notice_box(std::string_view text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, qt_text(kWindowTitle), qt_text(text),
                                             QMessageBox::Ok);
    return box;
}

void show_notice(std::string_view text) {
    if (!a_user_can_see_it()) return;
    // QApplication keeps referring to argc and argv, so both must live as long as the toolkit
    // object.
    static char name[] = "quillmarsh-launcher";
    int argc = 1;
    char* argv[] = {name, nullptr};
    QApplication toolkit(argc, argv);
    notice_box(text)->exec();
}

}  // namespace qm::app
