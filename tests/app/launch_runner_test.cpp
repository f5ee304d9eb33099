// The launch effect through the real effect runner and the real pipeline, on stand-in stages and the local
// back end's storage settings: every event as its own message of its attempt, in order, then the end of the
// stream; a cancelled attempt that holds the next launch until its stage is over; the program's end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/runtime/effect_runner.hpp"
#include "app/harness.hpp"
#include "support/https_server.hpp"
#include "ui/runtime.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace msg = app::msg;
namespace fx = app::fx;
using runner::LaunchEvent;

// A door the stand-in Java stage waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;

    void pass() {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    // False when the stage was not reached within a minute.
    bool wait_entered(int times) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return entered >= times; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Opens the gate when the test ends, so that a failed test never leaves a stage waiting.
struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() { gate->release(); }
};

// The first Java stage waits at the gate and then fails; every later one fails at once with its own text.
runner::LaunchStages stand_in_stages(std::shared_ptr<Gate> gate) {
    runner::LaunchStages s;
    s.fetch_manifest = [](const sync::StoreAccess&, std::string_view version,
                          std::string_view slug) -> Result<sync::ClientManifest, std::string> {
        sync::ClientManifest m;
        m.server_slug = std::string(slug);
        m.minecraft_version = std::string(version);
        m.java_version = 17;
        return m;
    };
    auto calls = std::make_shared<std::atomic<int>>(0);
    s.ensure_java_runtime = [gate, calls](const sync::StoreAccess&, const std::filesystem::path&, std::uint32_t,
                                          runner::ProgressSender progress) -> Result<std::filesystem::path, std::string> {
        if (calls->fetch_add(1) == 0) {
            (void)progress.send({"Java 17: проверка", 1, 2});
            gate->pass();
            return err(std::string("первый сбой"));
        }
        return err(std::string("второй сбой"));
    };
    return s;
}

// Runs the one stream step of a task on a thread of its own, as the loop does, into its own queue.
class RunningStream {
public:
    explicit RunningStream(ui::Task task) : sink_(queue_) {
        auto steps = std::move(task).take_steps();
        EXPECT_EQ(steps.size(), 1u);
        auto& stream = std::get<ui::Task::Stream>(steps.at(0));
        EXPECT_TRUE(stream.own_thread) << "a launch lasts as long as its game";
        thread_ = std::thread([producer = std::move(stream.producer), sink = sink_]() mutable { producer(sink); });
    }
    ~RunningStream() {
        if (thread_.joinable()) thread_.join();
    }

    // The program ends: the sink closes and asks the producer to return.
    void close_and_join() {
        sink_.close();
        thread_.join();
    }

    // Every message up to and with the first that `last` accepts (the test's own time-out fails it).
    template <class Last>
    std::vector<app::Message> until(Last last) {
        std::vector<app::Message> got;
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            for (auto& m : queue_->drain()) {
                got.push_back(*m.get<app::Message>());
                if (last(got.back())) return got;
            }
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "the awaited message did not come";
        return got;
    }
    std::vector<app::Message> until_ended() {
        return until([](const app::Message& m) { return std::holds_alternative<msg::LaunchStreamEnded>(m); });
    }

private:
    std::shared_ptr<ui::MessageQueue> queue_ = std::make_shared<ui::MessageQueue>();
    ui::Sink sink_;
    std::thread thread_;
};

class LaunchThroughTheRunner : public ::testing::Test {
protected:
    void SetUp() override {
        nlohmann::json data = {{"s3Url", "http://127.0.0.1:9/bucket"}, {"downloadAuthRequired", true},
                               {"downloadAuthUsername", ""},             {"downloadAuthPassword", ""},
                               {"accessKey", "AK"},                      {"secretKey", "SK"}};
        nlohmann::json envelope = {{"code", 200}, {"message", "ok"}, {"data", data}};
        backend.set_routes({test::Route::answer("GET", "/api/catalog/storage-config", 200, envelope.dump())});
        auto& s = h.app();
        s.profile = api::Profile{"uuid-1", "Steve"};
        s.access_token = "held-access";
        app::ServerDisplay row;
        row.slug = "alpha";
        row.name = "Alpha";
        row.minecraft_version = "1.20.1";
        s.servers = {row};
        s.max_memory_mb = 8192;
        s.config.api_base_url = backend.url("/api");
        s.config.game_directory = h.data.path() / "game";
    }

    void feed(const std::vector<app::Message>& messages) {
        for (const auto& m : messages) (void)h.send(m);
    }

    test::HttpsServer backend;
    test::Harness h;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    app::EffectRunner runner{{}, stand_in_stages(gate)};
};

TEST_F(LaunchThroughTheRunner, ACancelledAttemptHoldsTheNextUntilItsStreamEndsAndNeverDrivesIt) {
    auto& s = h.app();
    auto first_task = h.send_settled(msg::Play{});
    auto first = h.only<fx::LaunchPipeline>(first_task);
    OpenAtEnd open_at_end{gate};
    RunningStream one(runner.run(std::move(first_task)));
    ASSERT_TRUE(gate->wait_entered(1)) << "the Java stage was never reached";

    // The first attempt's own messages up to its Java progress: in the pipeline's order, each of attempt 1.
    auto early = one.until([](const app::Message& m) {
        const auto* e = std::get_if<msg::LaunchPipelineEvent>(&m);
        return e && e->event.is<LaunchEvent::SyncProgress>();
    });
    std::vector<float> fractions;
    for (const auto& m : early) {
        const auto& e = std::get<msg::LaunchPipelineEvent>(m);
        EXPECT_EQ(e.attempt, first.attempt);
        if (e.event.is<LaunchEvent::Status>()) fractions.push_back(e.event.as<LaunchEvent::Status>().progress);
    }
    feed(early);
    EXPECT_EQ(fractions, (std::vector<float>{0.05f, 0.15f, 0.20f}));

    (void)h.send(msg::CancelLaunch{});
    s.toasts.clear();
    EXPECT_TRUE(h.send(msg::Play{}).is_none());
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "Запуск сборки уже выполняется");

    gate->release();
    auto rest = one.until_ended();
    EXPECT_EQ(rest.back(), app::Message(msg::LaunchStreamEnded{first.attempt}));
    feed(rest);
    EXPECT_FALSE(s.launch_attempt_open);
    s.toasts.clear();

    auto second_task = h.send_settled(msg::Play{});
    auto second = h.only<fx::LaunchPipeline>(second_task);
    EXPECT_EQ(second.attempt, first.attempt + 1);
    RunningStream two(runner.run(std::move(second_task)));
    auto messages = two.until_ended();
    feed(messages);
    for (const auto& m : messages)
        if (const auto* e = std::get_if<msg::LaunchPipelineEvent>(&m)) {
            EXPECT_EQ(e->attempt, second.attempt);
        }
    ASSERT_EQ(s.toasts.size(), 1u) << "the first attempt's failure after its cancel is never reported";
    EXPECT_EQ(s.toasts[0].text, "Сбой запуска: второй сбой");
    EXPECT_FALSE(s.launching);
}

TEST_F(LaunchThroughTheRunner, TheProgramsEndCancelsTheLaunchWithoutWaitingForIt) {
    auto task = h.send_settled(msg::Play{});
    auto pipeline = h.only<fx::LaunchPipeline>(task);
    OpenAtEnd open_at_end{gate};
    RunningStream stream(runner.run(std::move(task)));
    ASSERT_TRUE(gate->wait_entered(1)) << "the Java stage was never reached";

    stream.close_and_join();  // returns while the stage still waits at the gate

    EXPECT_TRUE(pipeline.cancel->load());
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_FALSE(gate->open);
    }
    gate->release();
}

}  // namespace
}  // namespace qm
