// The launcher executable copied alone into an empty folder, as an install or a self-update leaves it, started
// where neither the build nor the source tree exists (a mount namespace of its own lays an empty file system
// over both), with fontconfig knowing no font at all, a HOME and XDG folders of the test's own, against the
// local HTTPS back end: its first frame on a display of the test is the sign-in screen's golden. Whatever it
// draws with, it carries inside itself. Beside it, the executable's bytes name no file of the build tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/https_server.hpp"
#include "support/launcher_sandbox.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "tray/x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Route;

const fs::path kGolden = fs::path(QM_SOURCE_DIR) / "tests" / "app" / "views" / "data" / "sign_in_empty.png";
const std::string kX11 = std::string(QM_SOURCE_DIR) + "/tests/ui/data/x11.py";

std::string envelope(std::string_view data) { return R"({"code":200,"message":"ok","data":)" + std::string(data) + "}"; }

// How far two frames are apart: the share of pixels with a channel more than 48 apart, over the whole window
// and over the sign-in card (x 60..464, y 100..620), where the text is; the window's rounded corners, which
// the golden leaves clear and a display fills with what lies beneath, are left out.
struct FrameDifference {
    bool same_size = false;
    double share = 1, card_share = 1;
};
FrameDifference difference(const QImage& shot, const QImage& golden) {
    FrameDifference d;
    if (shot.size() != golden.size() || golden.isNull()) return d;
    d.same_size = true;
    long differing = 0, counted = 0, card_differing = 0, card_counted = 0;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x) {
            const QRgb g = golden.pixel(x, y);
            if (qAlpha(g) < 255) continue;
            const QRgb s = shot.pixel(x, y);
            const bool apart = std::abs(qRed(s) - qRed(g)) > 48 || std::abs(qGreen(s) - qGreen(g)) > 48 ||
                               std::abs(qBlue(s) - qBlue(g)) > 48;
            const bool card = x >= 60 && x < 464 && y >= 100 && y < 620;
            ++counted;
            differing += apart;
            card_counted += card;
            card_differing += card && apart;
        }
    d.share = double(differing) / double(counted);
    d.card_share = double(card_differing) / double(card_counted);
    return d;
}

// Whether this process's root is a mount point of its own: not so in a chroot made in a plain folder.
bool root_is_a_mount_point() {
    std::istringstream lines(test::read_file("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mount_point;
        if (fields >> id >> parent >> device >> root >> mount_point && mount_point == "/") return true;
    }
    return false;
}

TEST(CopiedLauncher, DrawsTheSignInGoldenWithNothingButItself) {
    const std::string missing = test::missing_programs({"Xvfb", "xwininfo", "unshare"});
    ASSERT_EQ(missing, "");
    const QImage golden = QImage(QString::fromStdString(kGolden.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(golden.isNull()) << kGolden;

    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    test::HttpsServer server;
    server.set_routes({Route::answer("GET", "/api/catalog/servers", 200, envelope("[]")),
                       Route::answer("GET", "/api/news?limit=3&offset=0", 200, envelope(R"({"items":[],"total":0})"))});

    test::LauncherSandbox box({.display = display.name(), .api_url = server.url("/api")});
    const fs::path& dir = box.folder();
    const fs::path source = fs::weakly_canonical(QM_SOURCE_DIR), build = fs::weakly_canonical(QM_BINARY_DIR);
    const fs::path here = fs::weakly_canonical(dir);
    ASSERT_FALSE(here.string().starts_with(source.string()) || here.string().starts_with(build.string())) << here;

    // The executable alone in a folder of its own.
    const fs::path exe = dir / "install" / "quillmarsh-launcher";
    fs::create_directories(exe.parent_path());
    fs::copy_file(QM_LAUNCHER_EXE, exe);
    // A configuration that names no font folder: fontconfig then knows no font.
    test::write_file(dir / "fonts.conf",
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n");
    ASSERT_TRUE(box.write_settings());

    // An empty file system over the build tree first (it may lie inside the source tree), then over the source
    // tree; then the copied launcher in place of the shell.
    // Root mounts in a mount namespace of its own; anyone else maps itself to root in a user namespace first
    // (which a chroot, such as a bare build root, would refuse).
    std::vector<std::string> args = {"unshare", "--mount"};
    if (geteuid() != 0) args.insert(args.begin() + 1, {"--user", "--map-root-user"});
    std::string script = "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" && cd / && exec \"$3\"";
    if (geteuid() == 0 && !root_is_a_mount_point()) {
        // In a chroot the new namespace cannot make "/" private (it is no mount point there), so it keeps the
        // propagation it has; the shell then stays to pass the stop on and to take both mounts down again, so
        // that none is left behind where the chroot's mounts are shared.
        args.push_back("--propagation=unchanged");
        script = "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" || exit 1; cd / && \"$3\" & pid=$!; "
                 "trap 'kill -TERM $pid' TERM; wait $pid; status=$?; "
                 "while kill -0 $pid 2>/dev/null; do wait $pid; status=$?; done; "
                 "cd /; umount \"$2\"; umount \"$1\"; exit $status";
    }
    for (std::string a : {std::string("/bin/sh"), std::string("-c"), script, std::string("sh")}) args.push_back(a);
    for (const fs::path& p : {build, source, exe}) args.push_back(p.string());
    // No system data folder either, and fontconfig on the configuration above.
    auto launcher = box.start(args, {{"XDG_DATA_DIRS", box.data_home().string()},
                                     {"FONTCONFIG_FILE", (dir / "fonts.conf").string()},
                                     {"FONTCONFIG_PATH", dir.string()}});
    auto what_happened = [&] { return display.state() + "\n" + box.report(*launcher); };
    std::optional<std::string> window;
    ASSERT_TRUE(test::eventually([&] { return (window = tray_test::shown_window(display.name(), "QuillMarsh Launcher")).has_value() || !launcher->running(); },
                                 60s) &&
                window)
        << "no window titled QuillMarsh Launcher: " << what_happened();
    ASSERT_TRUE(test::LauncherSandbox::wait_until_ready(*launcher, 60s)) << what_happened();
    // The sign-in screen stays once the catalogue has been answered.
    ASSERT_TRUE(test::eventually([&] {
        for (const auto& r : server.requests())
            if (r.target == "/api/catalog/servers") return true;
        return false;
    }, 120s)) << what_happened();

    // The window is taken until it shows the golden's frame (a loaded machine draws a moment later), for at most
    // 120 s; what it showed last is kept in the build folder for a look.
    const fs::path shot = dir / "shot.png";
    FrameDifference d;
    QImage image;
    const auto end = std::chrono::steady_clock::now() + 120s;
    do {
        auto taken = tray_test::x_tool(display.name(), {"/usr/bin/python3", kX11, "shot", *window, shot.string()});
        ASSERT_EQ(taken.code, 0) << taken.err;
        image = QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_ARGB32);
        d = difference(image, golden);
        if (d.same_size && d.share < 0.002 && d.card_share < 0.002) break;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < end);
    const fs::path kept = fs::path(QM_BINARY_DIR) / "tests" / "app" / "copied_launcher_sign_in.png";
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(d.same_size) << image.width() << " x " << image.height();
    EXPECT_LT(d.share, 0.002) << "the window against " << kGolden << " (see " << kept << ")";
    EXPECT_LT(d.card_share, 0.002) << "the sign-in card against " << kGolden << " (see " << kept << ")";

    launcher->kill(SIGTERM);
    EXPECT_EQ(launcher->wait(120s), 0) << what_happened();
}

// A path into the build tree inside the executable is a file it would read at run time from a folder that an
// installed or updated launcher does not have (the source files' own names, which assertions print, are no
// such path: they lie in the source tree).
TEST(CopiedLauncher, NamesNoFileOfTheBuildTree) {
    const std::string bytes = test::read_file(QM_LAUNCHER_EXE);
    ASSERT_FALSE(bytes.empty());
    const std::string build = fs::weakly_canonical(QM_BINARY_DIR).string();
    std::vector<std::string> found;
    const char* const end = bytes.data() + bytes.size();
    for (auto at = static_cast<const char*>(::memmem(bytes.data(), bytes.size(), build.data(), build.size())); at;
         at = static_cast<const char*>(::memmem(at + 1, std::size_t(end - at - 1), build.data(), build.size())))
        found.emplace_back(at, std::find(at, std::min(at + 200, end), '\0'));
    std::string listed;
    for (const auto& f : found) listed += "\n  " + f;
    EXPECT_TRUE(found.empty()) << found.size() << " paths into " << build << ":" << listed;
}

}  // namespace
}  // namespace qm
