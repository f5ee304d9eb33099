// The update download task and the health check task as the effect runner calls them: the messages the
// download sends (progress thinned to whole percents, 1.0 once verified, then exactly one end), the
// candidate beside the executable with its permission bits, and the health check's answer for the core.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "app/runtime/jobs/update_tasks.hpp"
#include "common/md5.hpp"
#include "common/text.hpp"
#include "support/https_server.hpp"
#include "support/support.hpp"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using test::HttpsServer;
using test::Route;

// A fraction of the whole, where 1.0 is 100 percent, and the whole percent expected for it.
struct PercentCase {
    float fraction;
    std::int32_t percent;
};
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.fraction; }

class WholePercent : public testing::TestWithParam<PercentCase> {};

// whole_percent must give a defined number for every float, because converting NaN or an
// out-of-range float straight to an integer is undefined in C++.
TEST_P(WholePercent, TruncatesTowardZeroAndSaturates) { EXPECT_EQ(whole_percent(GetParam().fraction), GetParam().percent); }

INSTANTIATE_TEST_SUITE_P(Fractions, WholePercent,
                         testing::Values(PercentCase{0.0f, 0}, PercentCase{0.0099f, 0}, PercentCase{0.01f, 1},
                                         PercentCase{0.999f, 99}, PercentCase{1.0f, 100}, PercentCase{-0.015f, -1},
                                         PercentCase{NAN, 0}, PercentCase{INFINITY, 2147483647},
                                         PercentCase{-INFINITY, -2147483648}, PercentCase{1e30f, 2147483647}));

// Of the ten fractions, 0.001 and 0.009 repeat percent 0, 0.015 repeats percent 1 and the second
// 0.02 repeats percent 2, which leaves six. The float that passes is the original one, not its
// rounded percent.
TEST(ProgressThinner, LetsThroughTheFirstFractionOfEachPercent) {
    ProgressThinner thinner;
    std::vector<float> passed;
    for (float f : {0.0f, 0.001f, 0.009f, 0.01f, 0.015f, 0.02f, 0.02f, 0.5f, NAN, 1.0f})
        if (thinner.take(f)) passed.push_back(f);
    // NaN counts as 0, a percent already left behind: it passes once more.
    ASSERT_EQ(passed.size(), 6u);
    EXPECT_EQ(passed[0], 0.0f);
    EXPECT_EQ(passed[1], 0.01f);
    EXPECT_EQ(passed[2], 0.02f);
    EXPECT_EQ(passed[3], 0.5f);
    EXPECT_TRUE(std::isnan(passed[4]));
    EXPECT_EQ(passed[5], 1.0f);
}

// Each test gets a fresh directory with a "running" executable and a published file that the local
// server hands out. The members are initialised in the order of their declaration and before the
// constructor's body, so dir has to stay above the paths built from it.
class DownloadTask : public testing::Test {
protected:
    DownloadTask() {
        test::write_file(executable, "the running launcher");
        // Mode 0750 differs from what a newly created file usually gets, so the comparison of
        // permissions in the success test shows that the bits were really carried over.
        fs::permissions(executable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec);
        test::write_file(published, body);
        Route r;
        r.method = "GET";
        r.path = "/dl/quillmarsh-launcher";
        r.prefix = true;
        r.body_file = published;
        server.set_routes({r});
    }
    // Built from the published file itself, so address, checksum and size agree until a test
    // changes one of them.
    UpdateInfo info() const {
        return {server.url("/dl/quillmarsh-launcher"), *calculate_file_md5(published), body.size()};
    }
    // Collects the messages in the order they are sent. The tests read the list as soon as this
    // returns, so the task has to send its end before it returns.
    void run(const UpdateInfo& i, const std::optional<fs::path>& exe) {
        update_download_task(server.base_url(), i, [&](Message m) { sent.push_back(std::move(m)); }, {}, {}, exe);
    }
    // Leaves out every message that is not progress; comparing its count with the size of sent
    // shows how many others there were.
    std::vector<float> fractions() const {
        std::vector<float> out;
        for (const auto& m : sent)
            if (const auto* p = std::get_if<msg::UpdateDownloadProgress>(&m)) out.push_back(p->fraction);
        return out;
    }

    test::TempDir dir;
    fs::path executable = dir / "quillmarsh-launcher";
    fs::path candidate = dir / "quillmarsh-launcher.new";
    fs::path published = dir / "published";
    // 2,097,157 bytes: large enough to arrive in several pieces, and five bytes over 2 MiB so that
    // the last piece is not a full block.
    std::string body = std::string(2 * 1024 * 1024 + 5, 'n');
    HttpsServer server;
    std::vector<Message> sent;
};

TEST_F(DownloadTask, SendsThinnedProgressThenOneEndWithTheCandidate) {
    run(info(), executable);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), Message(msg::UpdateDownloadFinished{candidate}));
    const auto f = fractions();
    // One message more than the fractions, and the last one is known to be the end, so no second
    // end can be hidden among the progress.
    EXPECT_EQ(f.size() + 1, sent.size()) << "only progress comes before the one end";
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f.back(), 1.0f);
    // The last fraction is left out of the comparison: the closing 1.0 may follow a progress
    // message that already stood at 100 percent.
    for (std::size_t i = 1; i + 1 < f.size(); ++i) EXPECT_LT(whole_percent(f[i - 1]), whole_percent(f[i])) << i;
    // At most 101 thinned values, for the percents 0 to 100, and the closing 1.0.
    EXPECT_LE(f.size(), 102u);
    EXPECT_EQ(test::read_file(candidate), body);
    EXPECT_EQ(fs::status(candidate).permissions(), fs::status(executable).permissions());
}

TEST_F(DownloadTask, AMismatchEndsWithTheErrorTextAndNoCandidate) {
    // Only the checksum is changed. The address and the size still fit the published file, so the
    // download itself succeeds and the failure comes from the comparison.
    UpdateInfo wrong = info();
    wrong.md5 = "00000000000000000000000000000000";
    run(wrong, executable);
    ASSERT_FALSE(sent.empty());
    const auto* end = std::get_if<msg::UpdateDownloadFinished>(&sent.back());
    ASSERT_TRUE(end);
    ASSERT_FALSE(end->result);
    // Only the beginning of the text is compared, up to the first digits of the expected checksum.
    EXPECT_TRUE(text::starts_with(end->result.error(), "Контрольная сумма файла не совпадает (ожидалось: 0000"))
        << end->result.error();
    EXPECT_FALSE(fs::exists(candidate));
    for (float f : fractions()) EXPECT_LT(f, 1.0f + 1e-6f);
}

// The candidate's place is derived from the executable's path, so without that path there is
// nowhere to write and the task has to stop before it asks the server.
TEST_F(DownloadTask, AnUnknownExecutableEndsAtOnceWithoutARequest) {
    run(info(), std::nullopt);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Message(msg::UpdateDownloadFinished{err(std::string(
                           "Не удалось определить путь к запущенному файлу лаунчера"))}));
    EXPECT_TRUE(server.requests().empty());
}

// Two shell scripts stand in for downloaded launchers; they need the execute permission because
// the check runs them. Both are passed with their correct MD5, so the second one fails for what it
// prints and not for its checksum.
TEST(HealthCheckTask, AnswersWithTheCandidateOrTheErrorText) {
    test::TempDir dir;
    const fs::path good = dir / "good";
    test::write_file(good, "#!/bin/sh\necho QUILLMARSH_HEALTHCHECK:0.1.1\n");
    fs::permissions(good, fs::perms::owner_all);
    const fs::path bad = dir / "bad";
    test::write_file(bad, "#!/bin/sh\necho hello\n");
    fs::permissions(bad, fs::perms::owner_all);

    EXPECT_EQ(update_health_check_task(good, *calculate_file_md5(good)), fx::CheckUpdateCandidate::Output(good));
    auto failed = update_health_check_task(bad, *calculate_file_md5(bad));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Проверка новой версии не удалась: файл повреждён или временно заблокирован");
    // A candidate that fails the check is also deleted from the disk.
    EXPECT_FALSE(fs::exists(bad));
}

}  // namespace
}  // namespace qm::app
