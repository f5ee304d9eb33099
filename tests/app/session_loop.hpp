// Runs a launcher session's event loop until a condition holds (checked every 10 ms between messages) or a time
// limit passes: the end-to-end tests drive the real loop this way between their steps.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include "app/runtime/run.hpp"

namespace qm::test {

// True when `done` held before `limit` passed.
template <class F>
bool run_session_until(app::Session& session, F done, std::chrono::milliseconds limit) {
    QTimer poll, give_up;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) QCoreApplication::exit(0);
    });
    QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(98); });
    poll.start(10);
    give_up.setSingleShot(true);
    give_up.start(limit);
    return session.exec() == 0;
}

}  // namespace qm::test
