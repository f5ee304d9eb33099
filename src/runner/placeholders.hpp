// The placeholders of the game's version-data argument scheme ("${auth_player_name}" and the like), filled in
// for one game start.
#pragma once

#include <string>
#include <string_view>

#include "runner/launch_context.hpp"

namespace qm::runner {

// Replaces the known placeholders of one argument, in a fixed order, each step working on the result of the
// one before; unknown placeholders stay as they are. A "-DignoreList=" argument then gets ",minecraft.jar" and
// ",client.jar" appended when it lacks them. The access token goes only where "${auth_access_token}" stands.
std::string substitute_vars(std::string_view argument, const LaunchContext& context, std::string_view classpath);

}  // namespace qm::runner
