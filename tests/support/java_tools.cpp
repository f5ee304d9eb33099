/*
 * Compiles a tiny Java agent and packs it into a jar inside a temporary folder, returning the
 * jar's bytes rather than a path.
 */
#include "support/java_tools.hpp"

#include <stdexcept>

#include "support/support.hpp"

namespace qm::test {

// Resolving the link behind /usr/bin/javac leads to the JDK's own bin folder, so tools without a
// link of their own are found too.
fs::path jdk_tool(const std::string& name) { return fs::canonical("/usr/bin/javac").parent_path() / name; }

std::string make_agent_jar(const std::string& tag) {
    TempDir dir;
    // The tag lands unescaped in a Java string literal, so it must hold no quote, backslash or
    // line break.
    write_file(dir / "src" / "QmAgent.java",
               "public class QmAgent { public static void premain(String a) { System.out.println(\"qm-agent-loaded " +
                   tag + "\"); } }\n");
    // The closing newline matters: jar ignores a last manifest line without one.
    write_file(dir / "manifest.txt", "Premain-Class: QmAgent\n");
    auto javac = run({jdk_tool("javac").string(), "-d", (dir / "classes").string(), (dir / "src" / "QmAgent.java").string()});
    if (javac.code != 0) throw std::runtime_error("javac failed for the agent: " + javac.err);
    auto jar = run({jdk_tool("jar").string(), "cfm", (dir / "agent.jar").string(), (dir / "manifest.txt").string(), "-C",
                    (dir / "classes").string(), "."});
    if (jar.code != 0) throw std::runtime_error("jar failed for the agent: " + jar.err);
    return read_file(dir / "agent.jar");
}

}  // namespace qm::test
