// The time from the start of a launch to `Started` when everything is already in place (a warm launch): the
// storage settings from the local HTTPS back end, the manifest, the Java runtime check with its version run,
// the assets marker, the eight listings of the client files, the agent check, the command line and the game's
// start. The peers are those of the pipeline tests (the s3rver store behind its signature check is itself
// slower than a real store). Each iteration stops the game once it has started and waits for the launch's end
// outside the measured time. Counters: the time to each status fraction, averaged.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>

#include "runner/launch_pipeline.hpp"
#include "support/store_build.hpp"
#include "support/https_server.hpp"
#include "support/s3_peer.hpp"

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

struct Peers {
    test::S3Peer store;
    test::HttpsServer backend;
    test::TempDir game;

    Peers() : store([] {
        test::S3Peer::Options o;
        o.objects = test::generated_store();
        return o;
    }()) {
        const auto& o = store.options();
        nlohmann::json data = {{"s3Url", store.base_url()},     {"s3Region", o.region},
                               {"downloadAuthRequired", true},  {"downloadAuthUsername", ""},
                               {"downloadAuthPassword", ""},    {"accessKey", o.access_key},
                               {"secretKey", o.secret_key}};
        nlohmann::json envelope = {{"code", 200}, {"message", "ok"}, {"data", data}};
        backend.set_routes({test::Route::answer("GET", "/catalog/storage-config", 200, envelope.dump())});
    }

    runner::LaunchParams params() const {
        runner::LaunchParams p;
        p.api_base_url = backend.base_url();
        p.game_directory = game.path();
        p.server_slug = test::kBuildSlug;
        p.server_name = "Bench Server";
        p.minecraft_version = test::kBuildVersion;
        p.player_name = "Steve";
        p.player_uuid = "0123456789abcdef0123456789abcdef";
        p.memory_mb = 1024;
        return p;
    }
};

Peers& peers() {
    static Peers p;
    return p;
}

struct Run {
    bool started = false;
    double to_started = 0;
    std::map<float, double> to_status;
    std::string failure;
};

// One launch to its end; the game is stopped as soon as it has started.
Run launch_once() {
    Run run;
    auto begin = Clock::now();
    auto stream = runner::start_launch_pipeline(peers().params(), runner::make_cancel_flag());
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
    while (auto e = stream.next()) {
        if (e->is<runner::LaunchEvent::Status>()) run.to_status[e->as<runner::LaunchEvent::Status>().progress] = since();
        if (e->is<runner::LaunchEvent::Started>()) {
            run.to_started = since();
            run.started = true;
            runner::stop_minecraft_process(e->as<runner::LaunchEvent::Started>().pid);
        }
        if (e->is<runner::LaunchEvent::Failed>()) run.failure = e->as<runner::LaunchEvent::Failed>().text;
    }
    return run;
}

void BM_WarmLaunchToStarted(benchmark::State& state) {
    static const Run cold = launch_once();  // mirrors everything once
    if (!cold.started) {
        state.SkipWithError(("the cold launch failed: " + cold.failure).c_str());
        return;
    }
    std::map<float, double> totals;
    for (auto _ : state) {
        auto run = launch_once();
        if (!run.started) {
            state.SkipWithError(("a warm launch failed: " + run.failure).c_str());
            return;
        }
        state.SetIterationTime(run.to_started);
        for (auto [fraction, t] : run.to_status) totals[fraction] += t;
    }
    for (auto [fraction, t] : totals)
        state.counters[fmt::format("to_{:.2f}_ms", fraction)] = 1000 * t / static_cast<double>(state.iterations());
    state.counters["cold_to_started_ms"] = 1000 * cold.to_started;
}
BENCHMARK(BM_WarmLaunchToStarted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
