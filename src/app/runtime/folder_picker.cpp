/*
 * Bridges a waiting worker thread and a dialog on the application's thread. A queued call builds
 * the dialog there, and a shared state holding a promise carries the choice back to the caller,
 * which polls the future and the stop token in turn. Both sides own that state, so the dialog can
 * still answer after the caller has stopped waiting.
 */
#include "app/runtime/folder_picker.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <chrono>
#include <future>
#include <memory>

#include "common/paths.hpp"

namespace qm::app {

namespace {

using Answer = std::optional<std::filesystem::path>;

// Lives on the GUI thread with the dialog; the answer is given once.
struct Pending {
    std::promise<Answer> answer;
    bool answered = false;
    QPointer<QFileDialog> dialog;

    void give(Answer folder) {
        // Closing the dialog can reach this twice, from `finished` and then from `destroyed`; a
        // second `set_value` would throw, so later answers are dropped.
        if (std::exchange(answered, true)) return;
        answer.set_value(std::move(folder));
    }
};

}  // namespace

std::optional<std::filesystem::path> pick_folder(std::string_view title, std::stop_token stop) {
    using namespace std::chrono_literals;
    auto* app = QCoreApplication::instance();
    if (!app) return std::nullopt;

    auto pending = std::make_shared<Pending>();
    auto answer = pending->answer.get_future();
    const QString caption = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    const bool posted = QMetaObject::invokeMethod(
        app,
        [app, pending, caption] {
            auto* dialog = new QFileDialog(nullptr, caption);  // no owner window, no starting folder
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setModal(false);
            pending->dialog = dialog;
            QObject::connect(dialog, &QDialog::finished, dialog, [pending, dialog](int result) {
                Answer folder;
                const QStringList chosen = dialog->selectedFiles();
                if (result == QDialog::Accepted && !chosen.isEmpty())
                    folder = paths::from_utf8(chosen.first().toUtf8().toStdString());
                pending->give(std::move(folder));
            });
            // Answers for a dialog destroyed without finishing, which would otherwise leave the
            // caller waiting. After a normal finish this call changes nothing.
            QObject::connect(dialog, &QObject::destroyed, app, [pending] { pending->give(std::nullopt); });
            dialog->show();
        },
        Qt::QueuedConnection);
    if (!posted) return std::nullopt;

    while (answer.wait_for(50ms) != std::future_status::ready) {
        if (!stop.stop_requested()) continue;
        // The program ends: the dialog goes with it, answered by nobody.
        QMetaObject::invokeMethod(app, [pending] {
            // The pointer is null if the dialog was never built or is already deleted by the time
            // this queued call runs.
            if (pending->dialog) pending->dialog->close();
        }, Qt::QueuedConnection);
        return std::nullopt;
    }
    return answer.get();
}

}  // namespace qm::app
