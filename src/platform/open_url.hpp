// Opening a web page or a folder with the user's own programs (the browser, the file manager). No shell is
// involved: the opener gets the address as one argument. Only http and https addresses and existing absolute
// folders are opened, so that nothing from outside can make the opener run a program or take an option.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::platform {

// Hands an http(s) address to the default browser. The error says why nothing was opened.
Result<Unit, std::string> open_url(std::string_view url);

// Shows a folder in the file manager.
Result<Unit, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace qm::platform
