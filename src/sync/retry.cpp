/*
 * Repeats an attempt up to the limit, waiting between failures with the caller's pause or with a
 * sleep that a stop request wakes.
 */
#include "sync/retry.hpp"

#include <condition_variable>
#include <mutex>

namespace qm::sync {

bool pause_unless_stopped(std::chrono::milliseconds d, const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate stays false, so spurious wake-ups do not shorten the sleep, and the stop token
    // alone decides the result.
    return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
}

AttemptsEnd run_attempts(const RetryPolicy& policy, const std::function<Attempt(int attempt)>& attempt) {
    for (int n = 1; n <= kAttempts; ++n) {
        if (policy.stop.stop_requested()) return AttemptsEnd::Stopped;
        switch (attempt(n)) {
            case Attempt::Succeeded: return AttemptsEnd::Succeeded;
            case Attempt::Final: return AttemptsEnd::Final;
            case Attempt::Failed: break;
        }
        // A stop during the last failed attempt counts as Stopped, not Exhausted.
        if (policy.stop.stop_requested()) return AttemptsEnd::Stopped;
        if (n == kAttempts) break;
        const auto wait = policy.retry_pause * n;
        if (policy.pause) {
            policy.pause(wait);
        } else if (!pause_unless_stopped(wait, policy.stop)) {
            return AttemptsEnd::Stopped;
        }
    }
    return AttemptsEnd::Exhausted;
}

}  // namespace qm::sync
