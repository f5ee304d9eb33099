// What the tests of the back-end effects share: the back end's envelope around a payload, the one job of an
// effect's task run on the test's thread, and a small PNG picture.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/messages.hpp"
#include "ui/task.hpp"

namespace qm::test {

inline std::string envelope(std::string_view data) {
    return R"({"code":200,"message":"ok","data":)" + std::string(data) + "}";
}

// The one job of a task, run here on the test's thread, and the message it answers with.
inline app::Message run_job(ui::Task task) {
    auto steps = std::move(task).take_steps();
    EXPECT_EQ(steps.size(), 1u);
    auto& perform = std::get<ui::Task::Perform>(steps.at(0));
    EXPECT_TRUE(perform.blocking) << "back-end calls run on the pool for blocking work";
    ui::Message answer = perform.job();
    const auto* m = answer.get<app::Message>();
    if (!m) throw std::runtime_error("the job's answer is not an application message");
    return *m;
}

// An 8 × 8 picture of one colour, encoded as PNG.
std::string png_picture();

}  // namespace qm::test
