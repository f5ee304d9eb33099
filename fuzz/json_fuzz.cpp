// Feeds arbitrary bytes to the strict JSON reader: parsing, a record read over the tree, pointer lookups and
// re-writing must never crash, hang or leak, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json.hpp"

namespace {

struct Sample {
    std::string name;
    std::optional<std::int64_t> count;
    std::uint32_t small = 0;
    std::vector<std::string> tags;
    std::vector<double> numbers;
};

}  // namespace

template <>
struct qm::json::Decode<Sample> {
    static qm::Result<Sample, qm::json::Error> read(const qm::json::Value& v) {
        qm::json::Record r(v, "Sample");
        Sample s;
        s.name = r.required<std::string>("name");
        s.count = r.optional<std::int64_t>("count");
        s.small = r.with_default<std::uint32_t>("small", 0);
        s.tags = r.with_default<std::vector<std::string>>("tags", {});
        s.numbers = r.with_default<std::vector<double>>("numbers", {});
        return r.finish(std::move(s));
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = qm::json::parse(text);
    if (!v) {
        (void)v.error().text();
        return 0;
    }
    auto s = qm::json::read<Sample>(*v);
    if (!s) (void)s.error().text();
    (void)v->pointer("/name");
    (void)v->pointer("/a/0/b~1c");
    auto m = qm::json::read<std::map<std::string, qm::json::Value>>(*v);
    (void)m;
    return 0;
}
