// Feeds arbitrary bytes to the object-store listing reader: the page parser, the tag scanner, the entity decoder
// and the error summary must never crash, hang or read out of bounds, whatever the store sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.hpp"
#include "sync/s3_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    for (const auto& item : qm::sync::parse_s3_xml_listing(xml)) {
        if (!item.key.empty() && item.key.back() == '/') __builtin_trap();
    }
    (void)qm::sync::is_s3_listing(xml);
    (void)qm::sync::extract_xml_tag(xml, "NextContinuationToken");
    auto summary = qm::sync::s3_error_summary(xml);
    if (!qm::text::is_valid_utf8(summary)) __builtin_trap();
    (void)qm::sync::decode_xml_entities(xml);
    return 0;
}
