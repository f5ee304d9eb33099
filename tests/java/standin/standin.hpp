// The tests' way to the Java stand-in on Windows (see java_standin.cpp): the built program, found by its path
// from the test program's folder (QM_JAVA_STANDIN), and a runtime launcher made of it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.hpp"
#include "support/support.hpp"

namespace qm::test {

inline std::filesystem::path java_standin_program() {
    return platform::executable_path().value().parent_path() / QM_JAVA_STANDIN;
}

// The stand-in copied to `exe` (e.g. <runtime>/bin/java.exe) with `config` as the standin.txt beside it.
inline std::filesystem::path make_java_standin(const std::filesystem::path& exe, const std::string& config) {
    std::filesystem::create_directories(exe.parent_path());
    std::filesystem::copy_file(java_standin_program(), exe);
    write_file(exe.parent_path() / "standin.txt", config);
    return exe;
}

}  // namespace qm::test
