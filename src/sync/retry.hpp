// The attempts of one object-store request (a listing page, an object, the build manifest): at most three,
// after a failed attempt n (not the last) a pause of n times the retry pause, and a stop request that ends a
// pause at once and starts no further attempt. Each request keeps its own reading of an attempt and its texts.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace qm::sync {

inline constexpr int kAttempts = 3;

// The wait between two attempts when a caller wants to see it (tests record the pauses instead of sleeping).
using Pause = std::function<void(std::chrono::milliseconds)>;

struct RetryPolicy {
    std::chrono::milliseconds retry_pause{300};
    std::stop_token stop;  // a request ends the attempts: at once during a pause, else after the running attempt
    Pause pause;           // empty: sleep, woken early by `stop`
};

// What one attempt came to.
enum class Attempt {
    Succeeded,
    Failed,  // another attempt may help
    Final,   // failed, and another attempt cannot help (a 404, a file that cannot be written)
};

enum class AttemptsEnd { Succeeded, Final, Exhausted, Stopped };

// Runs `attempt(n)` for n = 1, 2, 3 until one succeeds or is final, pausing after each failed one but the last.
// A stop requested before an attempt, during a pause or during a failed attempt ends it as Stopped.
AttemptsEnd run_attempts(const RetryPolicy& policy, const std::function<Attempt(int attempt)>& attempt);

// Sleeps `d`, woken at once by a stop request; false when stopped.
bool pause_unless_stopped(std::chrono::milliseconds d, const std::stop_token& stop);

}  // namespace qm::sync
