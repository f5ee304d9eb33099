// The launcher as a player meets it, timed from outside: the real `quillmarsh-launcher` against the demo
// network on a display of its own (Xvfb), with real keys and clicks (xdotool, and tests/app/tray/data/x_keys.py
// for the letters). Three figures, each the median of the runs:
//   start    process start to the first frame that shows the sign-in screen (the window's pixels, grabbed
//            through the toolkit, within a small mean difference of the end-to-end test's golden);
//   sign-in  the Enter that sends the sign-in to the first frame of the signed-in window (the welcome over
//            the loaded home, as the end-to-end golden shows it);
//   play     a warm Play (the build already in place) to the game's first line reaching the launcher (the
//            build's console log, written by the reader that feeds the console);
// beside the pipeline benchmark's warm `Started` (bench/pipeline, run here) and the game's own time from its
// start to its first line (the stand-in game run directly), so that the goal reads off one run:
//   play <= started + game's first line + 250 ms.
// The spots pressed are those the end-to-end test reads from the screens' layout (tests/e2e).
//
//   qm_e2e_bench [RUNS]      (default 5; the demo network is made once in <build>/bench-e2e/)
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "main/config.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"
#include "support/x_display.hpp"

namespace fs = std::filesystem;
using namespace qm;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kKeys = std::string(QM_SOURCE_DIR) + "/tests/app/tray/data/x_keys.py";
const fs::path kGoldens = fs::path(QM_SOURCE_DIR) / "tests" / "e2e" / "data";

// Spots of the 1280 × 720 window (the end-to-end test's layout reads).
struct Spot {
    int x, y;
};
constexpr Spot kNameField{264, 361};
constexpr Spot kContinue{640, 491};       // the welcome overlay's «Продолжить»
constexpr Spot kCatalogueTab{136, 265};   // «Сервера»
constexpr Spot kThirdRowPlay{1027, 526};  // «Играть» of the third server, whose game prints three lines and ends

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Mean difference per channel (of 255) between two images of one size; 255 when the sizes differ.
double mean_difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * (a.width() / 2) * (a.height() / 2));
}

// A process's NUL-separated /proc record (its command line or environment) as its pieces.
std::vector<std::string> proc_list(int pid, const char* record) {
    std::vector<std::string> pieces;
    std::string text;
    try {
        text = test::read_file(fmt::format("/proc/{}/{}", pid, record));
    } catch (const std::exception&) {
        return pieces;
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        pieces.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// The parent of a process, read from its stat line (after the command's closing parenthesis); -1 when gone.
int parent_of(int pid) {
    std::string line;
    try {
        line = test::read_file(fmt::format("/proc/{}/stat", pid));
    } catch (const std::exception&) {
        return -1;
    }
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    int parent = -1;
    char state = 0;
    return std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : -1;
}

// The game exactly as the launcher started it: its command line, folder and environment.
struct GameCommand {
    std::vector<std::string> args;
    fs::path cwd;
    std::map<std::string, std::optional<std::string>> env;
};

// The launcher's child process (the game), read while it runs; nothing when there is none.
std::optional<GameCommand> game_started_by(int launcher) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int pid = std::atoi(name.c_str());
        if (parent_of(pid) != launcher) continue;
        GameCommand game;
        game.args = proc_list(pid, "cmdline");
        game.cwd = fs::read_symlink(fmt::format("/proc/{}/cwd", pid), ec);
        for (const auto& pair : proc_list(pid, "environ"))
            if (auto eq = pair.find('='); eq != std::string::npos) game.env[pair.substr(0, eq)] = pair.substr(eq + 1);
        if (!game.args.empty() && !ec) return game;
    }
    return std::nullopt;
}

class Bench {
public:
    Bench(test::XDisplay& display, fs::path folder, std::string api) : display_(display), folder_(std::move(folder)), api_(std::move(api)) {}

    test::RunResult x(std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display_.name()});
        return test::run(args, 30s);
    }
    void click(Spot s) {
        (void)x({"xdotool", "mousemove", "--window", window_, std::to_string(s.x), std::to_string(s.y), "click", "1"});
    }
    QImage grab() {
        const WId id = WId(std::stoull(window_, nullptr, 16));
        return QGuiApplication::primaryScreen()->grabWindow(id).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The first moment the window's frame is within `limit` of the golden; nothing on time-out.
    std::optional<Clock::time_point> frame_like(const QImage& golden, double limit, std::chrono::seconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            const QImage frame = grab();
            const auto at = Clock::now();
            if (mean_difference(frame, golden) < limit) return at;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    struct Figures {
        double window = -1, start = -1, sign_in = -1, play = -1;
    };

    // One start of the launcher: the sign-in, then (when `play`) a Play of the third server.
    Figures once(bool play) {
        Figures f;
        const fs::path data_dir = folder_ / "appdata" / ".quillmarsh";
        const auto t0 = Clock::now();
        test::Process launcher({.args = {QM_LAUNCHER_EXE},
                                .env = {{"DISPLAY", display_.name()},
                                        {"QT_QPA_PLATFORM", "xcb"},
                                        {"WAYLAND_DISPLAY", std::nullopt},
                                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string()},
                                        {"APPDATA", (folder_ / "appdata").string()},
                                        {"XDG_DATA_HOME", (folder_ / "data").string()},
                                        {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
                                        {config::kApiUrlVariable, api_}}});
        const bool found = test::eventually([&] {
            auto r = x({"xdotool", "search", "--onlyvisible", "--name", "^QuillMarsh Launcher$"});
            const long n = r.code == 0 ? std::atol(r.out.c_str()) : 0;
            if (n <= 0) return false;
            window_ = fmt::format("{:#x}", n);
            return true;
        }, 30s);
        if (!found) return f;
        f.window = ms(Clock::now() - t0);
        if (auto first = frame_like(sign_in_, 8, 30s)) f.start = ms(*first - t0);
        (void)x({"/usr/bin/python3", kKeys, "bind", "demoquillmarsh-"});
        click(kNameField);
        (void)x({"/usr/bin/python3", kKeys, "type", "demo"});
        (void)x({"/usr/bin/python3", kKeys, "key", "Tab"});
        (void)x({"/usr/bin/python3", kKeys, "type", "quillmarsh-demo"});
        const auto t1 = Clock::now();
        (void)x({"xdotool", "key", "Return"});
        if (auto signed_in = frame_like(welcome_, 12, 30s)) f.sign_in = ms(*signed_in - t1);
        if (play) {
            std::this_thread::sleep_for(300ms);
            click(kContinue);
            std::this_thread::sleep_for(500ms);
            click(kCatalogueTab);
            std::this_thread::sleep_for(500ms);
            const fs::path log = config::LauncherConfig::defaults_in(data_dir).game_directory / "clients" / "sky-isles" /
                                 "logs" / "console.log";
            std::error_code ec;
            fs::remove(log, ec);
            const auto t2 = Clock::now();
            click(kThirdRowPlay);
            const auto end = t2 + 180s;
            while (Clock::now() < end) {
                if (fs::exists(log, ec) && fs::file_size(log, ec) > 0 && !ec) {
                    f.play = ms(Clock::now() - t2);
                    if (auto game = game_started_by(launcher.pid())) game_ = std::move(*game);
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(2s);  // the game prints its three lines and ends
        }
        launcher.kill(SIGTERM);
        launcher.wait(15s);
        return f;
    }

    const std::optional<GameCommand>& game() const { return game_; }

    QImage sign_in_ = QImage(QString::fromStdString((kGoldens / "01_sign_in.png").string())).convertToFormat(QImage::Format_ARGB32);
    QImage welcome_ = QImage(QString::fromStdString((kGoldens / "02_welcome.png").string())).convertToFormat(QImage::Format_ARGB32);

private:
    test::XDisplay& display_;
    fs::path folder_;
    std::string api_;
    std::string window_;
    std::optional<GameCommand> game_;
};

// The pipeline benchmark's warm `Started`, in milliseconds (its mean over its iterations).
double pipeline_started() {
    test::TempDir dir;
    const fs::path out = dir / "pipeline.json";
    auto r = test::run({QM_PIPELINE_BENCH, "--benchmark_out=" + out.string(), "--benchmark_out_format=json"}, 600s);
    try {
        // Held by name: a range-for over a member of the temporary would outlive the parsed document.
        const auto figures = nlohmann::json::parse(test::read_file(out));
        for (const auto& b : figures.at("benchmarks")) return b.at("real_time").get<double>();
        std::fprintf(stderr, "the pipeline benchmark gave no figure (exit %d):\n%s\n", r.code, r.err.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the pipeline benchmark gave no figure: %s\n%s\n", e.what(), r.err.c_str());
    }
    return -1;
}

// The game run directly, from its start to its first line on standard output: the very command the launcher
// started (its Java runtime, agent, class path and options, in its folder and environment), so that the time
// is the game's as it is played; the stand-in game on the system Java when no such command was seen.
double game_first_line(const std::optional<GameCommand>& seen) {
    GameCommand game;
    if (seen) {
        game = *seen;
    } else {
        std::fprintf(stderr, "the launcher's game command was not seen: timing the stand-in on the system Java\n");
        game.args = {test::system_java().string(), "-cp", test::tiny_game_jar().string(), "TinyGame", "--qm-lines=3"};
    }
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        test::Process run({.args = game.args, .env = game.env, .cwd = game.cwd});
        if (run.wait_for_output("\n", 30s, false)) runs.push_back(ms(Clock::now() - t));
        run.kill(SIGTERM);
        run.wait(10s);
    }
    return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::XDisplay display;
    if (!display.start("1280x1024x24")) {
        std::fprintf(stderr, "Xvfb did not start (scripts/setup installs it)\n");
        return 1;
    }
    const fs::path folder = fs::path(QM_BINARY_DIR) / "bench-e2e";
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    test::Process demo({.args = {QM_DEMO_NETWORK, "--folder", folder.string()}, .death_signal = SIGTERM});
    if (!demo.wait_for_output("Demo network ready.", 600s, false)) {
        std::fprintf(stderr, "the demo network did not start:\n%s\n%s\n", demo.out().c_str(), demo.err().c_str());
        return 1;
    }
    std::smatch api;
    const std::string out = demo.out();
    if (!std::regex_search(out, api, std::regex("back end: (\\S+)"))) return 1;

    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication app(argc, argv);
    Bench bench(display, folder, api[1]);
    (void)bench.once(true);  // the first Play brings the build: the runs after it are warm
    std::vector<double> window, start, sign_in, play;
    for (int i = 0; i < runs; ++i) {
        const auto f = bench.once(true);
        if (f.window >= 0) window.push_back(f.window);
        if (f.start >= 0) start.push_back(f.start);
        if (f.sign_in >= 0) sign_in.push_back(f.sign_in);
        if (f.play >= 0) play.push_back(f.play);
        std::printf("run %d: window mapped %.0f ms, first frame %.0f ms, sign-in %.0f ms, warm play %.0f ms\n", i + 1,
                    f.window, f.start, f.sign_in, f.play);
    }
    const double started = pipeline_started();
    const double game = game_first_line(bench.game());
    std::printf("\nmedians of %d runs:\n", runs);
    std::printf("  process start to the window mapped:                %8.0f ms\n", median(window));
    std::printf("  process start to the sign-in screen's first frame: %8.0f ms   (goal 1000 ms)\n", median(start));
    std::printf("  sign-in press to the signed-in window drawn:       %8.0f ms\n", median(sign_in));
    std::printf("  warm Play to the game's first line:                %8.0f ms\n", median(play));
    std::printf("  pipeline benchmark, warm Started:                  %8.0f ms\n", started);
    std::printf("  the game alone, start to its first line:           %8.0f ms\n", game);
    std::printf("  goal for warm Play: Started + game + 250 ms =      %8.0f ms\n", started + game + 250);
    demo.kill(SIGTERM);
    demo.wait(20s);
    return 0;
}
