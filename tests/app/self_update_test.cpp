// The self-update arms on the harness: the check's answers, the download with its status line, the health
// check and the swap (the system port faked), their failures, one self-update at a time, and nothing installed
// while the launcher is busy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/harness.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

namespace fx = app::fx;
namespace msg = app::msg;
using app::ToastKind;
using app::UpdateWork;

// The address, checksum and size that the tests follow from the check to the swap. The `.invalid`
// domain is reserved and resolves to nothing.
const app::UpdateInfo kFound{"https://dl.quillmarsh.invalid/quillmarsh-launcher", "0123456789abcdef0123456789abcdef",
                             41'000'000};
// Just a path handed from step to step; the tests create no file there.
const std::filesystem::path kCandidate = "/opt/quillmarsh/quillmarsh-launcher.new";

// Keeps the order of the toasts, so comparing the result with a one-element vector also proves
// that there is no second toast.
std::vector<std::string> toast_texts(const app::Launcher& s) {
    std::vector<std::string> texts;
    for (const auto& t : s.toasts) texts.push_back(t.text);
    return texts;
}

class SelfUpdate : public ::testing::Test {
protected:
    // The task that booting returns is dropped, so that the tests look at the answers to their own
    // messages.
    SelfUpdate() { (void)h.boot(); }

    // A reference into the harness: tests set state through it directly and see what each message
    // changed.
    app::Launcher& s() { return h.app(); }
    // The check finds `kFound`, and the download it starts (the emitted StartUpdate handed in) is returned.
    fx::DownloadUpdate found_and_downloading() {
        // The harness hands an emitted task back without running it, so the StartUpdate announced
        // here has to be sent by hand on the next line.
        EXPECT_EQ(h.send(msg::UpdateCheckFinished{std::optional(kFound)}), app::Task::done(msg::StartUpdate{}));
        return h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{}));
    }
    // ... and its file arrived: the health check it starts.
    fx::CheckUpdateCandidate downloaded() {
        // `answer` feeds an effect's result back as its message. With a path for the download, the
        // core replies with the health check.
        auto download = found_and_downloading();
        return h.only<fx::CheckUpdateCandidate>(h.answer(download, kCandidate));
    }

    // GoogleTest builds a new fixture for each test, so no update state leaks from one to the
    // next.
    test::Harness h;
};

TEST_F(SelfUpdate, AFoundUpdateIsTakenAndStartsItsDownloadAtOnce) {
    // Both flags start out true so that the checks below can see the found update clear them.
    s().update_dismissed = true;
    s().welcome_overlay_visible = true;
    test::LogCapture logs;
    EXPECT_EQ(h.send(msg::UpdateCheckFinished{std::optional(kFound)}), app::Task::done(msg::StartUpdate{}));
    EXPECT_EQ(s().update_info, kFound);
    EXPECT_FALSE(s().update_dismissed);
    EXPECT_FALSE(s().welcome_overlay_visible);
    EXPECT_TRUE(logs.contains("INFO Найдено обновление лаунчера: remote_md5=0123456789abcdef0123456789abcdef, "
                              "size=41000000"))
        << logs.text();

    // Opened again by hand, since the check's answer has already closed it: this shows that
    // StartUpdate closes the overlay on its own as well.
    s().welcome_overlay_visible = true;
    auto download = h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{}));
    // The effect carries the API address together with the update, both taken from the state at
    // the time of the press.
    EXPECT_EQ(download, (fx::DownloadUpdate{s().config.normalized_api_url(), kFound}));
    EXPECT_TRUE(s().update_in_progress);
    EXPECT_EQ(s().update_progress, 0.0f);
    EXPECT_EQ(s().update_status, "Подключение к серверу обновлений…");
    EXPECT_FALSE(s().welcome_overlay_visible);
}

struct QuietAnswerCase {
    std::string name;
    // Holds either a good answer, whose optional may be empty when there is nothing newer, or the
    // error text of a failed check.
    msg::UpdateCheckFinished answer;
    std::string line;  // the log line without its time stamp
};
void PrintTo(const QuietAnswerCase& c, std::ostream* os) { *os << c.name; }

class QuietCheckAnswer : public ::testing::TestWithParam<QuietAnswerCase> {};

TEST_P(QuietCheckAnswer, OnlyWritesItsLogLine) {
    test::Harness h;
    (void)h.boot();
    // Made after the boot, so the captured lines are those of the answer.
    test::LogCapture logs;
    EXPECT_TRUE(h.send(GetParam().answer).is_none());
    EXPECT_FALSE(h.app().update_info);
    EXPECT_TRUE(h.app().toasts.empty());
    const auto lines = logs.lines();
    // Compares a whole line, level included, and not a part of one. Other lines may stand beside
    // it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().line), lines.end()) << logs.text();
}

// The last argument turns the case name into the end of the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuietCheckAnswer,
    ::testing::Values(QuietAnswerCase{"up_to_date", {std::optional<app::UpdateInfo>()},
                                      "DEBUG Лаунчер актуален, обновлений нет"},
                      QuietAnswerCase{"failed", {err(std::string("Сервер вернул статус HTTP 502 Bad Gateway"))},
                                      "WARN Проверка обновления лаунчера завершилась с ошибкой: Сервер вернул статус "
                                      "HTTP 502 Bad Gateway"}),
    [](const auto& info) { return info.param.name; });

// A press without a stored update must leave the state untouched, or the launcher would show
// progress for a download that does not exist.
TEST_F(SelfUpdate, StartUpdateWithoutAKnownUpdateDoesNothing) {
    EXPECT_TRUE(h.send(msg::StartUpdate{}).is_none());
    EXPECT_FALSE(s().update_in_progress);
    EXPECT_TRUE(s().update_status.empty());
}

struct PercentCase {
    float fraction;
    std::string status;
};
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.fraction; }

class DownloadStatus : public ::testing::TestWithParam<PercentCase> {};

TEST_P(DownloadStatus, ShowsTheRoundedPercent) {
    test::Harness h;
    (void)h.boot();
    // The download has to be running first: progress that belongs to no step is dropped, as
    // AnswersThatBelongToNoRunningStepAreDropped checks.
    h.send(msg::UpdateCheckFinished{std::optional(kFound)});
    h.send(msg::StartUpdate{});
    EXPECT_TRUE(h.send(msg::UpdateDownloadProgress{GetParam().fraction}).is_none());
    EXPECT_EQ(h.app().update_status, GetParam().status);
    // NaN compares unequal even to itself, so an equality check of the stored fraction could not
    // pass for that case.
    if (!std::isnan(GetParam().fraction)) {
        EXPECT_EQ(h.app().update_progress, GetParam().fraction);
    }
}

// The percentage is rounded to the nearest whole number with halves going up: 0.996 is 99.6 and
// shows 100%, 0.004 is 0.4 and shows 0%, 0.125 is 12.5 and shows 13%. Negative and NaN fractions
// show 0%. The limit applies to the text alone: for -0.3 the test still expects `update_progress`
// to be -0.3.
INSTANTIATE_TEST_SUITE_P(Fractions, DownloadStatus,
                         ::testing::Values(PercentCase{0.996f, "Загрузка обновления… 100%"},
                                           PercentCase{0.004f, "Загрузка обновления… 0%"},
                                           PercentCase{0.125f, "Загрузка обновления… 13%"},
                                           PercentCase{0.5f, "Загрузка обновления… 50%"},
                                           PercentCase{-0.3f, "Загрузка обновления… 0%"},
                                           PercentCase{NAN, "Загрузка обновления… 0%"}));

TEST_F(SelfUpdate, AVerifiedDownloadIsHealthCheckedThenSwappedIn) {
    // The helper has already sent the check's answer, the press and the finished download, so the
    // test begins at the health check.
    auto check = downloaded();
    // The checksum of the found update travels with the candidate, so the check knows which file
    // it is meant to be.
    EXPECT_EQ(check, (fx::CheckUpdateCandidate{kCandidate, kFound.md5}));
    EXPECT_EQ(s().update_progress, 1.0f);
    EXPECT_EQ(s().update_status, "Проверка целостности и smoke-тест…");
    EXPECT_TRUE(s().update_in_progress);
    EXPECT_TRUE(h.system.installs.empty()) << "nothing is swapped before the health check has answered";

    // The fake's swap returns, as a failed swap does: the launcher goes on with the update still known.
    const auto install = h.only<fx::InstallUpdate>(h.answer(check, kCandidate));
    EXPECT_EQ(install, (fx::InstallUpdate{kCandidate, kFound.md5}));
    // `installs` records the calls of the faked system port. The core merely returns the swap as
    // an effect, so the list is still empty here.
    EXPECT_TRUE(h.system.installs.empty()) << "the arm swaps nothing itself";
    EXPECT_EQ(s().update_status, "Перезапуск лаунчера…");
    // The answer to the install is the bare error text; the core puts its own words before it in
    // the toast.
    EXPECT_TRUE(h.answer(install, "Ошибка записи файла: Is a directory").is_none());
    EXPECT_FALSE(s().update_in_progress);
    EXPECT_EQ(s().update_info, kFound);
    EXPECT_EQ(toast_texts(s()), std::vector<std::string>{"Не удалось применить обновление: Ошибка записи файла: Is a directory"});
    EXPECT_EQ(s().toasts[0].kind, ToastKind::Error);
}

struct FailureCase {
    std::string name;
    // Brings the flow from a running download to the step that fails and returns the task given
    // for the failing answer, which the test expects to be none.
    std::function<app::Task(test::Harness&, const fx::DownloadUpdate&)> fail;
    std::string toast;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateFailure : public ::testing::TestWithParam<FailureCase> {};

// Every failure clears the progress state and shows one Error toast; the update stays known, so "Обновить
// сейчас" downloads it again.
TEST_P(UpdateFailure, ShowsItsToastAndLeavesTheUpdateOnOffer) {
    test::Harness h;
    (void)h.boot();
    h.send(msg::UpdateCheckFinished{std::optional(kFound)});
    auto download = h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{}));
    EXPECT_TRUE(GetParam().fail(h, download).is_none());
    EXPECT_FALSE(h.app().update_in_progress);
    EXPECT_EQ(h.app().update_info, kFound);
    EXPECT_TRUE(h.system.installs.empty());
    // An ASSERT, because the next line reads `toasts[0]`, which must not happen on an empty list.
    ASSERT_EQ(toast_texts(h.app()), std::vector<std::string>{GetParam().toast});
    EXPECT_EQ(h.app().toasts[0].kind, ToastKind::Error);
    // Equality with the first effect shows that the retry uses the same address and the same
    // update, and that the failed attempt no longer blocks a new one.
    EXPECT_EQ(h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{})), download);
}

// The two steps that answer with an `err` value. A failed swap answers with plain text and is
// covered by AVerifiedDownloadIsHealthCheckedThenSwappedIn.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpdateFailure,
    ::testing::Values(
        FailureCase{"download",
                    [](test::Harness& h, const fx::DownloadUpdate& d) {
                        return h.answer(d, err(std::string("Превышено время ожидания ответа сервера")));
                    },
                    "Ошибка загрузки обновления: Превышено время ожидания ответа сервера"},
        FailureCase{"health_check",
                    [](test::Harness& h, const fx::DownloadUpdate& d) {
                        // The download must succeed first, since the health check effect comes out
                        // of its answer.
                        auto check = h.only<fx::CheckUpdateCandidate>(h.answer(d, kCandidate));
                        return h.answer(check, err(std::string("Проверка новой версии не удалась: файл повреждён или "
                                                               "временно заблокирован")));
                    },
                    "Сбой проверки новой версии: Проверка новой версии не удалась: файл повреждён или временно "
                    "заблокирован"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SelfUpdate, OneSelfUpdateAtATime) {
    auto download = found_and_downloading();
    // A second press and a reconnection's check that finds a newer file start nothing while it runs.
    EXPECT_TRUE(h.send(msg::StartUpdate{}).is_none());
    app::UpdateInfo newer = kFound;
    // Only the checksum differs from `kFound`, which is enough to tell whether the stored update
    // was replaced.
    newer.md5 = "fedcba9876543210fedcba9876543210";
    EXPECT_TRUE(h.send(msg::UpdateCheckFinished{std::optional(newer)}).is_none());
    EXPECT_EQ(s().update_info, kFound);

    // Put off, the download goes on; its health check is the one of the file being downloaded.
    EXPECT_TRUE(h.send(msg::DismissUpdate{}).is_none());
    // Putting the update off sets a flag and stops nothing: progress and the finished file are
    // still accepted below.
    EXPECT_TRUE(s().update_dismissed);
    h.send(msg::UpdateDownloadProgress{0.5f});
    EXPECT_EQ(s().update_status, "Загрузка обновления… 50%");
    auto check = h.only<fx::CheckUpdateCandidate>(h.answer(download, kCandidate));
    // If the newer find had replaced the stored update, the downloaded file would be checked
    // against a checksum that is not its own.
    EXPECT_EQ(check.md5, kFound.md5);
    // The lock covers the health check too, not just the download.
    EXPECT_TRUE(h.send(msg::StartUpdate{}).is_none());
}

// After a plain boot no step is running, so late or stray answers must change neither the status
// nor the toasts. Even a failed install stays silent here.
TEST_F(SelfUpdate, AnswersThatBelongToNoRunningStepAreDropped) {
    EXPECT_TRUE(h.send(msg::UpdateDownloadFinished{kCandidate}).is_none());
    EXPECT_TRUE(h.send(msg::UpdateHealthCheckFinished{kCandidate}).is_none());
    EXPECT_TRUE(h.send(msg::UpdateDownloadProgress{0.5f}).is_none());
    EXPECT_TRUE(h.send(msg::UpdateInstallFailed{"Ошибка записи файла"}).is_none());
    EXPECT_TRUE(s().update_status.empty());
    EXPECT_TRUE(s().toasts.empty());
}

// ---- nothing is installed while the launcher is busy ----

struct BusyCase {
    std::string name;
    // Writes the state directly, without a message, so the core learns of it when it handles the
    // next one.
    std::function<void(app::Launcher&)> make_busy;
    // Has to undo exactly what `make_busy` set; anything left over would keep the held work from
    // coming out.
    std::function<void(app::Launcher&)> make_idle;
};
// The two functions have no readable form, so the name stands for the case.
void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

// Each entry sets one condition and leaves the others alone, so each is shown to hold an install
// back by itself. A stop request counts even with no running game, and so does a crash report that
// is still on screen. A new busy condition needs an entry here to be covered by the three tests
// below.
const BusyCase kBusyCases[] = {
    {"game_running", [](app::Launcher& s) { s.running_game = app::RunningGame{"Survival", {}, 0, 4242}; },
     [](app::Launcher& s) { s.running_game.reset(); }},
    {"game_being_stopped", [](app::Launcher& s) { s.stop_requested = true; },
     [](app::Launcher& s) { s.stop_requested = false; }},
    {"launch_running", [](app::Launcher& s) { s.launching = true; }, [](app::Launcher& s) { s.launching = false; }},
    {"folder_move", [](app::Launcher& s) { s.migrating = true; }, [](app::Launcher& s) { s.migrating = false; }},
    {"crash_report_shown", [](app::Launcher& s) { s.crash_report = app::CrashReportInfo{"Survival", {"boom"}, 1}; },
     [](app::Launcher& s) { s.crash_report.reset(); }},
};

class BusyLauncher : public ::testing::TestWithParam<BusyCase> {
protected:
    BusyLauncher() { (void)h.boot(); }
    app::Launcher& s() { return h.app(); }
    // Called at a different point in each test: before the check's answer, during the download, or
    // during the health check.
    void busy() { GetParam().make_busy(s()); }
    // The busy state ends (the arm that ends it is another concern's); the next message the core handles
    // returns what was owed.
    app::Task idle_again() {
        GetParam().make_idle(s());
        // Noop asks for nothing itself, so whatever task comes back is the held work.
        return h.send(msg::Noop{});
    }
    test::Harness h;
};

TEST_P(BusyLauncher, HoldsAFoundUpdateBackWithoutAModalUntilItIsIdle) {
    busy();
    // The find must be remembered without being put in `update_info`, as the empty task and the
    // check of the next line show together.
    EXPECT_TRUE(h.send(msg::UpdateCheckFinished{std::optional(kFound)}).is_none());
    EXPECT_FALSE(s().update_info) << "a modal would cover the busy screens";
    EXPECT_FALSE(s().update_in_progress);
    EXPECT_TRUE(h.send(msg::Noop{}).is_none()) << "still busy";

    // Becoming idle stores the update and asks for its start, just as a find on an idle launcher
    // does. The download itself comes with the StartUpdate sent below.
    EXPECT_EQ(idle_again(), app::Task::done(msg::StartUpdate{}));
    EXPECT_EQ(s().update_info, kFound);
    EXPECT_FALSE(s().update_dismissed);
    EXPECT_EQ(h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{})).info, kFound);
    EXPECT_TRUE(h.send(msg::Noop{}).is_none()) << "the held update is taken once";
}

TEST_P(BusyLauncher, ADownloadThatEndsWhileBusyWaitsThenInstallsFromTheHealthCheck) {
    h.send(msg::UpdateCheckFinished{std::optional(kFound)});
    auto download = h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{}));
    // The launcher becomes busy after the download has started, which lets the download finish; it
    // is the next step that waits.
    busy();
    // The empty task means that not even the health check starts while busy.
    EXPECT_TRUE(h.answer(download, kCandidate).is_none());
    EXPECT_FALSE(s().update_in_progress) << "the modal lets the player go on";
    EXPECT_TRUE(s().update_dismissed);
    EXPECT_EQ(toast_texts(s()), std::vector<std::string>{"Обновление загружено и будет установлено, когда лаунчер освободится"});
    EXPECT_EQ(s().toasts[0].kind, ToastKind::Info);
    // Neither a press nor a new check starts another download over the waiting candidate.
    EXPECT_TRUE(h.send(msg::StartUpdate{}).is_none());
    EXPECT_TRUE(h.send(msg::UpdateCheckFinished{std::optional(kFound)}).is_none());

    // The waiting candidate goes straight to its health check, with no second download.
    auto check = h.only<fx::CheckUpdateCandidate>(idle_again());
    EXPECT_EQ(check, (fx::CheckUpdateCandidate{kCandidate, kFound.md5}));
    EXPECT_TRUE(s().update_in_progress);
    EXPECT_EQ(s().update_status, "Проверка целостности и smoke-тест…");
    EXPECT_EQ(h.count<fx::InstallUpdate>(h.answer(check, kCandidate)), 1u);
}

TEST_P(BusyLauncher, AHealthCheckThatEndsWhileBusyMakesNoSwapCall) {
    h.send(msg::UpdateCheckFinished{std::optional(kFound)});
    auto download = h.only<fx::DownloadUpdate>(h.send(msg::StartUpdate{}));
    auto check = h.only<fx::CheckUpdateCandidate>(h.answer(download, kCandidate));
    // Here the health check is already out when the launcher becomes busy, so its good answer
    // arrives at a moment when no swap may happen.
    busy();
    EXPECT_TRUE(h.answer(check, kCandidate).is_none());
    EXPECT_TRUE(h.system.installs.empty());
    // The candidate goes back to waiting and is not lost, although no progress is shown.
    EXPECT_EQ(s().update_work, UpdateWork::Waiting);
    EXPECT_FALSE(s().update_in_progress);

    // Idle again, the candidate is checked once more before the swap.
    auto again = h.only<fx::CheckUpdateCandidate>(idle_again());
    // The earlier good answer does not count: the swap follows from an answer that arrived while
    // the launcher was idle.
    EXPECT_EQ(h.only<fx::InstallUpdate>(h.answer(again, kCandidate)), (fx::InstallUpdate{kCandidate, kFound.md5}));
}

// Runs each test once per busy state, 3 tests by 5 states, with the state's name at the end of the
// test name.
INSTANTIATE_TEST_SUITE_P(States, BusyLauncher, ::testing::ValuesIn(kBusyCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
