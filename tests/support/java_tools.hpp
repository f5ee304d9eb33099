// Java programs the tests and the demo network make with the installed JDK 17: a real agent jar, and the path
// of the JDK's tools. Failures throw, so that a caller without a test framework still learns why.
#pragma once

#include <filesystem>
#include <string>

namespace qm::test {

// The path of the installed JDK 17's tool ("javac", "jar", "jlink").
std::filesystem::path jdk_tool(const std::string& name);

// A jar whose manifest names a Premain-Class that prints "qm-agent-loaded <tag>" when the JVM loads it.
std::string make_agent_jar(const std::string& tag);

}  // namespace qm::test
