// Linux programs print UTF-8: there is no other encoding to try.
#include "platform/output_text.hpp"

#include "common/text.hpp"

namespace qm::platform {

std::string decode_output_line(std::string_view bytes) { return text::sanitize_utf8(bytes); }

}  // namespace qm::platform
