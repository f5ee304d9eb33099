// An X server of the tests' own (Xvfb) on the first free display number from :99, stopped at the end.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/support.hpp"

namespace qm::ui::testing {

// The program's path when it is on PATH.
std::optional<std::filesystem::path> find_program(const std::string& name);

struct Xvfb {
    std::unique_ptr<test::Process> process;
    std::string display;

    bool start(const std::filesystem::path& program);
    ~Xvfb();
};

}  // namespace qm::ui::testing
