// The text of a line that another program printed. Valid UTF-8 is taken as it is; anything else is read in the
// system's own encoding of programs' output where it has one (the ANSI code page of Windows, such as
// Windows-1251 on a Russian system), and as lossy UTF-8 (U+FFFD for each invalid sequence) otherwise.
#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

std::string decode_output_line(std::string_view bytes);

}  // namespace qm::platform
