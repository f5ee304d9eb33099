// The settings page's folder dialog on a real X display (Xvfb), the user's keyboard played by xdotool, the
// core on the real program loop with its ports faked: a folder typed into the dialog answers with that
// folder, Escape answers with none, and the loop goes on handling the console's timer while the dialog is open.
#include <QApplication>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/runtime/effect_runner.hpp"
#include "support/fake_ports.hpp"
#include "app/runtime/folder_picker.hpp"
#include "app/runtime/launcher_app.hpp"
#include "support/support.hpp"
#include "tray/x_tray.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace msg = app::msg;

tray_test::XSession& display() {
    static auto* d = new tray_test::XSession("qm_app_dialog_tests");  // to the end of the process
    return *d;
}

void pump_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
}

template <class F>
bool pump_until(F&& done, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) pump_for(10ms);
    return done();
}

// The launcher's core on the loop, every message it handles recorded.
class Recording final : public ui::TypedApplication<app::Message> {
public:
    explicit Recording(app::ports::Ports ports) {
        auto [launcher, first] = app::Launcher::boot(ports);
        launcher_.emplace(std::move(launcher));
        first_ = std::move(first);
    }
    ui::Task take_first_task() { return runner_.run(std::exchange(first_, app::Task::none())); }
    ui::Element view() const override { return launcher_->view(); }
    ui::Subscriptions subscription() const override { return launcher_->subscription(); }
    app::Launcher& state() { return *launcher_; }

    template <class M>
    std::vector<M> seen() const {
        std::vector<M> out;
        for (const auto& m : handled_)
            if (const auto* found = std::get_if<M>(&m)) out.push_back(*found);
        return out;
    }

protected:
    ui::Task handle(app::Message message) override {
        handled_.push_back(message);
        return runner_.run(launcher_->update(std::move(message)));
    }

private:
    std::optional<app::Launcher> launcher_;
    app::Task first_;
    app::EffectRunner runner_;
    std::vector<app::Message> handled_;
};

QFileDialog* open_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

class FolderDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(display().problem, "");
        auto settings = app::fake::Settings::defaults_for_tests();
        settings.api_base_url = "https://127.0.0.1:1/api";  // a loopback port that refuses
        settings.last_version = "0.1.0";
        settings.game_directory = chosen.path();  // choosing it moves nothing
        fakes.settings.load_result = settings;
        recording = std::make_unique<Recording>(fakes.ports());
        auto window = app::launcher_window();
        window.window.renderer = ui::WindowSettings::Renderer::Raster;
        program = std::make_unique<ui::Program>(*recording, window);
        program->start(recording->take_first_task());
        program->sink()(ui::Message(app::Message(msg::OpenDebugConsole{})));  // its timer ticks every 100 ms
    }
    void TearDown() override {
        program.reset();
        recording.reset();
    }

    // Opens the dialog through the loop and gives it the keyboard; its X window.
    std::string open() {
        program->sink()(ui::Message(app::Message(msg::PickGameDirectory{})));
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(pump_until([&] { return (dialog = open_dialog()) != nullptr; })) << "no folder dialog opened";
        if (!dialog) return {};
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Выберите папку для файлов QuillMarsh");
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), nullptr) << "no owner window";
        const std::string window = std::to_string(dialog->winId());
        x({"xdotool", "windowfocus", "--sync", window});
        pump_for(200ms);
        return window;
    }
    void x(std::vector<std::string> args) {
        auto r = tray_test::x_tool(display().display.name(), std::move(args),
                                   [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        EXPECT_EQ(r.code, 0) << r.err;
    }
    std::vector<msg::GameDirectoryPicked> answers() const { return recording->seen<msg::GameDirectoryPicked>(); }

    test::TempDir chosen;
    app::fake::Ports fakes;
    std::unique_ptr<Recording> recording;
    std::unique_ptr<ui::Program> program;
};

TEST_F(FolderDialog, ATypedFolderAnswersWithItWhileTheLoopGoesOn) {
    ASSERT_FALSE(open().empty());
    // The loop is not held by the dialog: the console's timer goes on being handled.
    const auto ticks = recording->seen<msg::DebugLogTimerTick>().size();
    pump_for(600ms);
    EXPECT_GE(recording->seen<msg::DebugLogTimerTick>().size(), ticks + 3);
    EXPECT_TRUE(answers().empty());

    x({"xdotool", "type", "--delay", "15", chosen.path().string()});
    pump_for(300ms);
    // The first Return may only close the completion list under the field.
    for (int i = 0; i < 3 && open_dialog(); ++i) {
        x({"xdotool", "key", "Return"});
        pump_until([] { return open_dialog() == nullptr; }, 1s);
    }
    ASSERT_TRUE(pump_until([&] { return !answers().empty(); })) << "no answer from the dialog";
    ASSERT_EQ(answers().size(), 1u);
    ASSERT_TRUE(answers()[0].folder);
    EXPECT_EQ(fs::weakly_canonical(*answers()[0].folder), fs::weakly_canonical(chosen.path()));
    EXPECT_EQ(fs::path(recording->state().game_directory_input), *answers()[0].folder);
}

TEST_F(FolderDialog, EscapeAnswersWithNone) {
    recording->state().game_directory_input = "typed before";
    ASSERT_FALSE(open().empty());
    x({"xdotool", "key", "Escape"});
    ASSERT_TRUE(pump_until([&] { return !answers().empty(); })) << "no answer from the dialog";
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_FALSE(answers()[0].folder);
    EXPECT_EQ(open_dialog(), nullptr);
    EXPECT_EQ(recording->state().game_directory_input, "typed before");
}

TEST_F(FolderDialog, TheEndOfTheProgramEndsTheWaitAndClosesTheDialog) {
    ASSERT_FALSE(open().empty());
    const auto started = std::chrono::steady_clock::now();
    program.reset();  // closes the stream's sink: the wait returns
    EXPECT_TRUE(pump_until([] { return open_dialog() == nullptr; }, 3s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace qm
