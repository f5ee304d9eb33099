// The launcher executable as a new player meets it, on a display of the test (Xvfb, no window manager): a
// fresh data folder whose API address the environment's override points at the local HTTPS back end, which
// serves the start-up calls and turns the sign-in down. xdotool clicks the name field, and keys pressed through
// XTEST type a name with Cyrillic letters, Tab, the password and Enter: the back end gets exactly what was
// typed (the name trimmed), and the window shows the back end's text in an error toast. The screenshots from
// before and after Enter are left in the test's working folder to be looked at.
#include <QImage>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/https_server.hpp"
#include "support/launcher_sandbox.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "theme/palette.hpp"
#include "tray/x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTypedName = "  Жора Ёлкин ";
constexpr const char* kTypedPassword = "пароль 42";

int byte(float v) { return int(v * 255 + 0.5f); }

// The pixel is within `tolerance` of the colour in each channel.
bool shows(const QImage& image, int x, int y, ui::Color c, int tolerance) {
    const QRgb p = image.pixel(x, y);
    return std::abs(qRed(p) - byte(c.r)) <= tolerance && std::abs(qGreen(p) - byte(c.g)) <= tolerance &&
           std::abs(qBlue(p) - byte(c.b)) <= tolerance;
}

TEST(SignInTyping, TypedCyrillicTabAndEnterReachTheBackEndAndTheRejectionShows) {
    for (const char* tool : {"Xvfb", "xwininfo", "xdotool", "/usr/bin/python3"})
        ASSERT_TRUE(test::find_program(tool) || fs::exists(tool)) << tool << " is not installed (scripts/setup)";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    test::HttpsServer server;
    server.set_routes({test::Route::answer("POST", "/api/launcher/auth/login", 401,
                                           R"({"code":401,"message":"неверный логин или пароль","data":null})"),
                       test::Route::answer("GET", "/api/catalog/servers", 200, R"({"code":200,"message":"ok","data":[]})"),
                       test::Route{.method = "GET", .path = "/api/news", .prefix = true,
                                   .body = R"({"code":200,"message":"ok","data":{"items":[],"total":0}})"}});

    test::LauncherSandbox box({.display = display.name(), .api_url = server.url("/api")});
    // A fresh data folder with a settings file whose own address refuses: only the override reaches the back end.
    ASSERT_TRUE(box.write_settings(test::LauncherSandbox::kRefusingBackEnd));

    auto launcher = box.start({QM_LAUNCHER_EXE});
    std::optional<std::string> window;
    // A first start on a machine that runs the whole suite at once can take several seconds to map its window.
    ASSERT_TRUE(test::eventually(
        [&] { return (window = tray_test::shown_window(display.name(), "QuillMarsh Launcher")).has_value(); }, 120s))
        << "no window titled QuillMarsh Launcher: " << box.report(*launcher);
    ASSERT_TRUE(test::LauncherSandbox::wait_until_ready(*launcher, 120s)) << box.report(*launcher);
    // The start-up calls went to the override's back end: the sign-in screen is up, with nothing to restore.
    ASSERT_TRUE(test::eventually([&] {
        for (const auto& r : server.requests())
            if (r.path == "/api/catalog/servers") return true;
        return false;
    }, 120s)) << "the catalogue was never asked for";

    // Keys of their own for the Cyrillic letters, bound while the launcher is connected (the server resets its
    // keymap when its last client leaves) and never unbound; the keys are then pressed through XTEST by
    // tests/app/tray/data/x_keys.py, with the keymap left as it is.
    const std::string keys_script = std::string(QM_SOURCE_DIR) + "/tests/app/tray/data/x_keys.py";
    {
        auto bound = tray_test::x_tool(display.name(), {"/usr/bin/python3", keys_script, "bind",
                                                         std::string(kTypedName) + kTypedPassword});
        ASSERT_EQ(bound.code, 0) << bound.err;
    }
    auto x = [&](std::vector<std::string> args) {
        auto r = tray_test::x_tool(display.name(), std::move(args));
        EXPECT_EQ(r.code, 0) << r.err;
    };
    auto shot = [&](const std::string& name) {
        const fs::path file = fs::current_path() / name;
        x({"/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/ui/data/x11.py", "shot", *window, file.string()});
        std::cout << "screenshot: " << file.string() << std::endl;
        return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    };

    // The name field's frame spans x 100..428 around y 362 (the card at (60, 100)); the password's is 62 lower.
    x({"xdotool", "mousemove", "--window", *window, "260", "362", "click", "1"});
    std::this_thread::sleep_for(1s);
    auto keys = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/python3", keys_script});
        x(std::move(args));
    };
    keys({"type", kTypedName});
    keys({"key", "Tab"});
    keys({"type", kTypedPassword});
    std::this_thread::sleep_for(500ms);
    const QImage before = shot("sign_in_typing_before.png");
    keys({"key", "Return"});

    std::vector<test::LoggedRequest> sign_ins;
    ASSERT_TRUE(test::eventually([&] {
        sign_ins.clear();
        for (const auto& r : server.requests())
            if (r.path == "/api/launcher/auth/login") sign_ins.push_back(r);
        return !sign_ins.empty();
    }, 120s)) << "no sign-in reached the back end";
    // The rejection's toast, shot again until it is drawn (a loaded machine draws it seconds after the answer).
    QImage after;
    EXPECT_TRUE(test::eventually([&] {
        after = shot("sign_in_typing_after.png");
        return after.size() == QSize(1280, 720) && shows(after, 1080, 44, theme::DANGER, 40);
    }, 120s)) << "no error toast at the top right";
    std::size_t count = 0;
    for (const auto& r : server.requests()) count += r.path == "/api/launcher/auth/login";
    EXPECT_EQ(count, 1u);
    const auto body = nlohmann::json::parse(sign_ins.at(0).body);
    EXPECT_EQ(body.at("username"), "Жора Ёлкин");
    EXPECT_EQ(body.at("password"), kTypedPassword);

    // The error toast's card: the first at x 900..1260 from y 44, its top edge in the error colour; none before.
    ASSERT_EQ(after.size(), QSize(1280, 720));
    EXPECT_TRUE(shows(after, 1080, 44, theme::DANGER, 40)) << "no error toast at the top right";
    EXPECT_FALSE(shows(before, 1080, 44, theme::DANGER, 40)) << "a toast before the sign-in was sent";

    // The card's logo is the embedded picture, drawn as the offscreen golden of the empty sign-in screen shows it
    // (a box without its picture differs there by far more).
    const QImage golden = QImage(QString::fromStdString(std::string(QM_SOURCE_DIR) + "/tests/app/views/data/sign_in_empty.png"))
                              .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(golden.size(), before.size());
    double difference = 0;
    const QRect logo(104, 144, 62, 62);
    for (int y = logo.top(); y <= logo.bottom(); ++y)
        for (int x = logo.left(); x <= logo.right(); ++x) {
            const QRgb p = before.pixel(x, y), q = golden.pixel(x, y);
            difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    difference /= 3.0 * logo.width() * logo.height();
    EXPECT_LT(difference, 8.0) << "the sign-in card's logo is not the embedded picture";

    EXPECT_TRUE(launcher->running());
    launcher->kill(SIGTERM);
    EXPECT_EQ(launcher->wait(60s), 0) << box.report(*launcher);
}

}  // namespace
}  // namespace qm
