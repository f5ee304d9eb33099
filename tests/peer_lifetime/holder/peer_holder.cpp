// A test process stand-in: starts every kind of peer the test support has, prints "pid <peer> <pid>" for each
// process, then "ready", and waits to be killed.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "support/https_server.hpp"
#include "support/s3_peer.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"

int main() {
    using namespace qm::test;
    auto say = [](const std::string& peer, int pid) { std::printf("pid %s %d\n", peer.c_str(), pid); };

    S3Peer store(S3Peer::Options{});
    if (!store.failure().empty()) {
        std::fprintf(stderr, "%s\n", store.failure().c_str());
        return 1;
    }
    for (int pid : store.pids()) say("s3", pid);
    HttpsServer https;
    say("https", https.pid());
    XDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    say("xvfb", display.pid());
    // A child started by a thread that ends before it: it lives as long as this process.
    std::unique_ptr<Process> sleeper;
    std::thread([&] { sleeper = std::make_unique<Process>(Process::Options{.args = {"sleep", "600"}}); }).join();
    say("sleeper", sleeper->pid());

    std::printf("ready\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::hours(1));
}
