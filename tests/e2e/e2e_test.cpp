// The launcher end to end, as a newcomer meets it: the real `quillmarsh-launcher`, started by the real demo
// network program on a demo folder of the test, on a display of the test (Xvfb with trayer) and with a keyring
// of its own (the test runs under tests/support/with_keyring.sh). Input is real only: xdotool moves and clicks
// on the window found by its title, and keys go through XTEST (tests/app/tray/data/x_keys.py, which types
// Cyrillic that xdotool's `type` loses). Every spot pressed comes from the screens' layout of an equivalent
// state (walk.hpp); nothing that opens an outside address or a folder is pressed.
//
// Every screen and overlay on the way is saved as build/Debug/tests/e2e/artifacts/<step>.png and compared
// loosely with its golden in tests/e2e/data/ (what changes from run to run masked); a run also leaves its
// screenshots in golden-actual/, from where scripts/refresh-goldens e2e takes them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "app/core/launcher.hpp"
#include "main/config.hpp"
#include "support/launcher_sandbox.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"
#include "support/x_display.hpp"
#include "tray/x_tray.hpp"
#include "ui_fixture.hpp"
#include "walk.hpp"

namespace qm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "QuillMarsh Launcher";
constexpr const char* kAccount = "demo";
constexpr const char* kPassword = "quillmarsh-demo";
constexpr const char* kLauncherClass = "quillmarsh-launcher";

const std::string kKeys = std::string(QM_SOURCE_DIR) + "/tests/app/tray/data/x_keys.py";
const std::string kX11 = std::string(QM_SOURCE_DIR) + "/tests/ui/data/x11.py";

// The network the demo network's tests keep in the build folder, copied so that the test's own demo folder
// starts as a player's second start of the demo would: made, nothing of the launcher's yet.
void seed_network(const fs::path& folder) {
    const fs::path kept = fs::path(QM_BINARY_DIR) / "demo-network-test" / "network";
    if (fs::exists(kept / "store.seeded")) fs::copy(kept, folder / "network", fs::copy_options::recursive);
}

struct Desktop {
    test::XDisplay display;
    std::unique_ptr<test::Process> trayer;
    // The demo folder: the demo network puts the launcher's data folder and XDG data folder where the sandbox
    // has them, and the launcher keeps the test's session bus, whose keyring remembers the session.
    std::optional<test::LauncherSandbox> sandbox;
    std::string problem;

    Desktop() {
        problem = test::missing_programs({"Xvfb", "trayer", "xwininfo", "xdotool", "gnome-keyring-daemon"});
        if (!problem.empty()) return;
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            problem = "no session bus: run the test through tests/support/with_keyring.sh";
            return;
        }
        if (!display.start("1280x1024x24")) {
            problem = "Xvfb did not start";
            return;
        }
        trayer = tray_test::start_trayer(display.name());
        sandbox.emplace(test::LauncherSandbox::Options{.display = display.name(), .session_bus = true});
        seed_network(demo_folder());
    }

    fs::path demo_folder() const { return sandbox->folder(); }
    fs::path data_dir() const { return sandbox->data(); }
    fs::path game_dir() const { return config::LauncherConfig::defaults_in(data_dir()).game_directory; }

    test::RunResult x(std::vector<std::string> args) const { return tray_test::x_tool(display.name(), std::move(args)); }
};

// The visible launcher window's id ("0x..."), or nothing.
std::optional<std::string> shown_window(const Desktop& d) { return tray_test::shown_window(d.display.name(), kTitle); }

std::string map_state(const Desktop& d, const std::string& window) {
    auto info = d.x({"xwininfo", "-id", window});
    std::smatch m;
    return std::regex_search(info.out, m, std::regex("Map State: (\\w+)")) ? std::string(m[1]) : "gone";
}

struct Tolerance {
    double mean = 4.0;      // mean difference per channel, of 255
    double share = 0.03;    // share of pixels differing by more than 64 in a channel
};

// One start of the demo network with the launcher behind it, and the steps taken on its window.
class DemoRun {
public:
    DemoRun(Desktop& d, std::vector<std::string> demo_args,
            const std::map<std::string, std::optional<std::string>>& extra_env = {})
        : d_(d) {
        std::vector<std::string> args = {QM_DEMO_NETWORK, "--folder", d.demo_folder().string()};
        args.insert(args.end(), demo_args.begin(), demo_args.end());
        args.insert(args.end(), {"--launch", QM_LAUNCHER_EXE});
        auto env = d.sandbox->environment();
        for (const auto& [name, value] : extra_env) env[name] = value;
        demo_ = std::make_unique<test::Process>(
            test::Process::Options{.args = args, .env = env, .death_signal = SIGTERM});
    }
    ~DemoRun() {
        // A run that failed half-way: end the launcher (the demo's child, ours) by its id; the demo then ends.
        if (launcher_pid_ > 0 && demo_->running()) ::kill(launcher_pid_, SIGKILL);
        if (demo_->running()) demo_->wait(20s);
    }

    // The window is up and listening; its id and the launcher's process id are known.
    bool wait_for_window(std::chrono::milliseconds timeout = 180s) {
        if (!test::eventually([&] { return (window_ = shown_window(d_)).has_value() || !demo_->running(); }, timeout) ||
            !window_)
            return false;
        auto pid = d_.x({"xdotool", "getwindowpid", *window_});
        launcher_pid_ = std::atoi(pid.out.c_str());
        return launcher_pid_ > 0;
    }
    const std::string& window() const { return *window_; }
    int launcher_pid() const { return launcher_pid_; }
    test::Process& demo() { return *demo_; }

    void click(std::optional<ui::Point> at, const std::string& what) {
        ASSERT_TRUE(at) << "no spot for " << what << " in the screens' layout";
        auto r = d_.x({"xdotool", "mousemove", "--window", *window_, fmt::format("{}", int(at->x)),
                       fmt::format("{}", int(at->y)), "click", "1"});
        ASSERT_EQ(r.code, 0) << what << ": " << r.err;
        std::this_thread::sleep_for(300ms);
    }
    void keys(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/python3", kKeys});
        auto r = d_.x(std::move(args));
        ASSERT_EQ(r.code, 0) << r.err;
    }

    // Saves the window as artifacts/<step>.png (and golden-actual/) and compares it loosely with its golden,
    // taking it again while it is not yet within the tolerance: a step under load draws its answer when it can,
    // so the shot waits for the screen itself. The minute is only a failure guard.
    QImage shot(const std::string& step, std::vector<ui::Rect> masks = {}, Tolerance tolerance = {}) {
        fs::create_directories(QM_ARTIFACTS);
        const fs::path file = fs::path(QM_ARTIFACTS) / (step + ".png");
        const fs::path golden = fs::path(QM_TEST_DATA) / (step + ".png");
        const QImage expected = QImage(QString::fromStdString(golden.string())).convertToFormat(QImage::Format_ARGB32);
        auto take = [&] {
            auto r = d_.x({"/usr/bin/python3", kX11, "shot", *window_, file.string()});
            EXPECT_EQ(r.code, 0) << r.err;
            return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
        };
        auto within = [&](const QImage& image) {
            const auto d = ui::testing::compare(masked(image, masks), masked(expected, masks), 64);
            return d.same_size && d.mean < tolerance.mean && d.share_over < tolerance.share;
        };
        QImage image = take();
        if (!expected.isNull()) {
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (!within(image) && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(200ms);
                image = take();
            }
        }
        const fs::path actual = fs::path(QM_BINARY_DIR) / "golden-actual" / "tests" / "e2e" / "data" / (step + ".png");
        fs::create_directories(actual.parent_path());
        fs::copy_file(file, actual, fs::copy_options::overwrite_existing);
        SCOPED_TRACE("screenshot " + step);
        if (expected.isNull()) {
            ADD_FAILURE() << "no golden " << golden << " (scripts/refresh-goldens e2e)";
            return image;
        }
        ui::testing::expect_similar(masked(image, masks), masked(expected, masks), 64, tolerance.mean, tolerance.share);
        return image;
    }
    // Presses the spot, then sees the step's screen.
    void press_and_see(std::optional<ui::Point> at, const std::string& what, const std::string& step) {
        click(at, what);
        shot(step);
    }

private:
    Desktop& d_;
    std::unique_ptr<test::Process> demo_;
    std::optional<std::string> window_;
    int launcher_pid_ = -1;
};

// Waits, bounded, until the text shows in the files below the folder whose names end with `suffix`.
bool file_holds(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout = 60s) {
    return test::eventually([&] { return fs::exists(file) && test::read_file(file).find(text) != std::string::npos; },
                            timeout);
}

std::string clipboard(const Desktop& d) {
    auto r = tray_test::x_tool(d.display.name(), {"env", "QT_QPA_PLATFORM=xcb", QM_CLIPBOARD_TOOL});
    return r.out;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = new Desktop(); }
    static void TearDownTestSuite() {
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(desktop_->problem, ""); }
    Desktop& d() { return *desktop_; }
    static inline Desktop* desktop_ = nullptr;
};

TEST_F(EndToEnd, FirstRunSignsInBrowsesPlaysWithTheConsoleAndShowsTheCrashReport) {
    Mirror mirror;
    // The welcome's countdown is held long enough that a loaded machine cannot miss the overlay; the test
    // closes it with its button.
    DemoRun run(d(), {}, {{"QUILLMARSH_TEST_NOTICE_SECONDS", "255"}});
    ASSERT_TRUE(run.wait_for_window()) << run.demo().out() << run.demo().err();
    ASSERT_TRUE(run.demo().wait_for_output("Demo network ready.", 60s)) << run.demo().out();

    // 1. Sign-in: the demo account typed into the name field, Enter; the welcome overlay, then home.
    mirror.sign_in_screen();
    const auto name_field = mirror.widget("auth-username");
    ASSERT_TRUE(name_field);
    {
        // Keys for the letters are bound while the launcher is connected (the server keeps a keymap only while
        // a client is there).
        auto bound = d().x({"/usr/bin/python3", kKeys, "bind", std::string(kAccount) + kPassword});
        ASSERT_EQ(bound.code, 0) << bound.err;
    }
    run.shot("01_sign_in", {*name_field});
    run.click(name_field->center(), "the name field");
    run.keys({"type", kAccount});
    run.keys({"key", "Tab"});
    run.keys({"type", kPassword});
    run.keys({"key", "Return"});
    run.shot("02_welcome");
    // Home once the welcome's «Продолжить» is pressed; the dashboard lists no recent server yet.
    mirror.home();
    mirror.state().welcome_overlay_visible = true;
    mirror.rebuild();
    run.click(mirror.press("Продолжить"), "the welcome's continue button");
    mirror.home();
    run.shot("03_home");

    // 2. The news list, then the newest article.
    run.press_and_see(mirror.press("Новости"), "the news tab", "04_news_list");
    mirror.news_list();
    run.press_and_see(mirror.press_beside(demo_news_titles().front(), demo_news_titles().front()), "the newest article",
                      "05_news_article");

    // 3. The catalogue, then the first server's detail on both tabs.
    run.press_and_see(mirror.press("Сервера"), "the catalogue tab", "06_catalogue");
    mirror.catalogue();
    run.press_and_see(mirror.press_beside(demo_servers()[0].name, "Подробнее"), "the first server's details",
                      "07_detail_about");
    mirror.detail(0, false);
    run.click(mirror.press("Моды"), "the mods tab");
    std::this_thread::sleep_for(1000ms);
    mirror.detail(0, true);

    // 4. The optional mod that is off by default, switched on: its choice is in the server's settings file.
    run.click(mirror.switch_beside(kFirstServerOffMod), "the optional mod's switch");
    std::this_thread::sleep_for(800ms);
    run.shot("08_detail_mods");
    const fs::path server_settings = d().game_dir() / "servers" / demo_servers()[0].slug / "config.toml";
    EXPECT_TRUE(file_holds(server_settings, std::string(kFirstServerOffModSlug)))
        << "the choice is not in " << server_settings;
    EXPECT_NE(test::read_file(server_settings).find("true"), std::string::npos) << test::read_file(server_settings);

    // 5. Play: debug mode opens the console with the game's lines; "copy all" puts them on the clipboard.
    mirror.detail(0, false);
    run.click(mirror.press("Играть"), "Play");
    const fs::path build = d().game_dir() / "clients" / demo_servers()[0].slug;
    const fs::path game_log = build / "logs" / "console.log";
    ASSERT_TRUE(file_holds(game_log, "такт §e1", 120s)) << "the game printed no line a second";
    // Its toast over the console's buttons is gone after a few seconds; the game has printed a few lines then.
    std::this_thread::sleep_for(app::kToastLife + 300ms);
    mirror.console_of(0, true);
    run.shot("09_console", {*mirror.text_starting("Игровой процесс запущен")}, {.mean = 8, .share = 0.08});
    run.click(mirror.press("Скопировать всё"), "copy all");
    std::string copied;
    EXPECT_TRUE(test::eventually([&] { return (copied = clipboard(d())).find("живёт, такт") != std::string::npos; }, 60s))
        << "the clipboard holds: " << copied;
    EXPECT_NE(copied.find("READY "), std::string::npos) << copied;
    // The build's mods folder matches the choices: the switched-on mod is there beside the one on by default.
    const fs::path mods = build / "mods";
    EXPECT_TRUE(fs::exists(mods / "north-core.jar"));
    EXPECT_TRUE(fs::exists(mods / (std::string(kFirstServerOffModSlug) + ".jar")));
    EXPECT_TRUE(fs::exists(mods / "aurora-shaders.jar"));

    // 6. The game throws and exits with a non-zero code; closing the console shows the crash report beneath it,
    // with the last lines and the exit code.
    ASSERT_TRUE(file_holds(game_log, "IllegalStateException", 30s)) << "the game did not crash";
    std::this_thread::sleep_for(app::kToastLife + 300ms);  // the end's toast goes too
    mirror.console_of(0, false);
    run.click(mirror.press_beside("Скопировать всё", "Закрыть"), "the console's close button");
    run.shot("10_crash_report", {}, {.mean = 8, .share = 0.08});
    mirror.crash_report_of(0);
    run.click(mirror.press("✕ Закрыть отчёт"), "the crash report's close button");

    // 7. Settings: debug mode off, then the window's close button.
    run.click(mirror.press("Настройки"), "the settings tab");
    std::this_thread::sleep_for(800ms);
    mirror.settings();
    run.click(mirror.switch_beside("Режим отладки (Debug Mode)"), "the debug mode switch");
    run.shot("11_settings", {*mirror.first_input()});
    const fs::path settings = d().data_dir() / "config.toml";
    EXPECT_TRUE(test::eventually([&] { return test::read_file(settings).find("debug_mode = false") != std::string::npos; }))
        << test::read_file(settings);
    run.click(mirror.press("✕"), "the window's close button");
    auto ended = run.demo().wait(30s);
    ASSERT_TRUE(ended) << "the launcher did not close";
    EXPECT_EQ(*ended, 0) << run.demo().err();
}


// Everything below the folder whose file name is `name`, read whole ("" when there is none).
std::string find_and_read(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == name) return test::read_file(entry.path());
    return "";
}

// The processes whose command line names the folder (the demo's peers, the launcher, the game all do).
std::vector<std::string> processes_naming(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = test::read_file(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(folder.string()) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}

TEST_F(EndToEnd, SecondRunRestoresTheSessionPlaysFromTheTrayAndHandsASecondStartOver) {
    ASSERT_TRUE(fs::exists(d().data_dir() / "config.toml")) << "the first run left no settings";
    Mirror mirror;
    // The refresh answer comes late, so that the splash of the session being restored can be seen.
    DemoRun run(d(), {"--refresh-delay-ms", "3000"});
    ASSERT_TRUE(run.wait_for_window()) << run.demo().out() << run.demo().err();
    run.shot("12_splash");

    // 1. Home without typing, listing the server played in the first run.
    mirror.home();
    run.shot("13_home_recent");
    EXPECT_NE(find_and_read(d().demo_folder(), "recent_servers.json").find(demo_servers()[0].slug), std::string::npos);

    // 2. Play the second server with debug mode off: the launch overlay, then the window hides to the icon.
    run.click(mirror.press("Сервера"), "the catalogue tab");
    mirror.catalogue();
    run.click(mirror.press_beside(demo_servers()[1].name, "Играть"), "the second server's Play");
    run.shot("14_launch_overlay", {}, {.mean = 8, .share = 0.08});
    const std::string window = run.window();
    auto icons = [&] { return tray_test::docked_icons(d().display.name(), kLauncherClass); };
    ASSERT_TRUE(test::eventually([&] { return map_state(d(), window) == "IsUnMapped" && icons().size() == 1; }, 120s))
        << "the window did not hide to the tray icon: " << map_state(d(), window) << ", icons " << icons().size();
    const fs::path game_log = d().game_dir() / "clients" / demo_servers()[1].slug / "logs" / "console.log";
    ASSERT_TRUE(file_holds(game_log, "READY ", 30s));
    std::smatch ready;
    const std::string printed = test::read_file(game_log);
    ASSERT_TRUE(std::regex_search(printed, ready, std::regex("READY (\\d+)")));
    const int game_pid = std::stoi(ready[1]);

    // 3. A second start hands over to the running one: the notice, exit 0, and the hidden window shows again.
    std::smatch api;
    const std::string demo_out = run.demo().out();
    ASSERT_TRUE(std::regex_search(demo_out, api, std::regex("back end: (\\S+)")));
    auto second = d().sandbox->start({QM_LAUNCHER_EXE}, {{"QUILLMARSH_API_URL", std::string(api[1])}});
    EXPECT_EQ(second->wait(60s), 0) << second->err();
    EXPECT_NE(second->err().find("Экземпляр QuillMarsh Launcher уже запущен!"), std::string::npos) << second->err();
    EXPECT_TRUE(test::eventually([&] { return map_state(d(), window) == "IsViewable"; }, 60s)) << map_state(d(), window);
    std::this_thread::sleep_for(app::kToastLife);  // the game's start toast names its process id
    mirror.playing(1);
    auto elapsed = mirror.text_starting(demo_servers()[1].name + " ·");
    ASSERT_TRUE(elapsed);
    run.shot("15_window_back", {ui::Rect{elapsed->x, elapsed->y - 4, 160, elapsed->height + 8}});

    // 4. The tray menu's «Остановить игру» ends the game: its toast shows and the icon goes. The menu is the
    // toolkit's own, outside the screens' layout: it is opened with the right button on the icon and its item
    // chosen with the arrow keys (the third below the separator's skip).
    auto docked = icons();
    ASSERT_EQ(docked.size(), 1u);
    auto r = d().x({"xdotool", "mousemove", std::to_string(docked[0].center_x()), std::to_string(docked[0].center_y()),
                    "click", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::this_thread::sleep_for(800ms);
    run.keys({"key", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(test::eventually([&] { return test::process_gone(game_pid); }, 60s)) << "the game still runs";
    std::this_thread::sleep_for(600ms);
    // The first toast names the game's process id.
    mirror.catalogue_with_toasts({"Игровой процесс PID 4242 принудительно остановлен", "Процесс игры успешно остановлен"});
    run.shot("16_toast_stopped", {*mirror.text_starting("Игровой процесс PID")});
    EXPECT_TRUE(test::eventually([&] { return icons().empty(); }, 60s)) << "the icon stayed";

    // 5. Close: the launcher, the network and the game are gone.
    mirror.home();
    run.click(mirror.press("✕"), "the window's close button");
    auto ended = run.demo().wait(30s);
    ASSERT_TRUE(ended) << "the launcher did not close";
    EXPECT_EQ(*ended, 0) << run.demo().err();
    EXPECT_TRUE(test::process_gone(run.launcher_pid()));
    EXPECT_TRUE(test::process_gone(game_pid));
    EXPECT_TRUE(test::eventually([&] { return processes_naming(d().demo_folder()).empty(); }, 60s))
        << ::testing::PrintToString(processes_naming(d().demo_folder()));
}

}  // namespace
}  // namespace qm::e2e
