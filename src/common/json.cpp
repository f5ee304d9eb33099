/*
 * Turns JSON text into a tree of Value nodes and reads typed values out of it. The parse function
 * drives nlohmann's SAX parser, whose events TreeBuilder folds into a tree by means of a stack of
 * open containers. Decoders and Record then work on that tree alone and report failures as Error
 * values: a decoder knows only what was wrong, and Record adds the record name and the key. The
 * last two functions go the other way, from an ordered nlohmann value to text.
 */
#include "common/json.hpp"

#include <fmt/format.h>

#include <set>

namespace qm::json {

Value Value::make_bool(bool b) { Value v; v.kind_ = Kind::Bool; v.b_ = b; return v; }
// Non-negative numbers become UInt, so Kind::Int holds negative ones only: 5 is stored as UInt 5,
// -5 as Int -5. The integer decoder relies on this when it refuses every Int for an unsigned type.
Value Value::make_int(std::int64_t i) {
    if (i >= 0) return make_uint(static_cast<std::uint64_t>(i));
    Value v; v.kind_ = Kind::Int; v.i_ = i; return v;
}
Value Value::make_uint(std::uint64_t u) { Value v; v.kind_ = Kind::UInt; v.u_ = u; return v; }
Value Value::make_double(double d) { Value v; v.kind_ = Kind::Double; v.d_ = d; return v; }
Value Value::make_string(std::string s) { Value v; v.kind_ = Kind::String; v.s_ = std::move(s); return v; }
Value Value::make_array(std::vector<Value> items) {
    Value v; v.kind_ = Kind::Array; v.items_ = std::move(items); return v;
}
Value Value::make_object(std::vector<Member> members) {
    Value v; v.kind_ = Kind::Object; v.members_ = std::move(members); return v;
}

std::string_view Value::type_name() const {
    switch (kind_) {
        case Kind::Null: return "null";
        case Kind::Bool: return "boolean";
        case Kind::Int:
        case Kind::UInt: return "integer";
        case Kind::Double: return "number";
        case Kind::String: return "string";
        case Kind::Array: return "array";
        case Kind::Object: return "object";
    }
    return "?";
}

// Integers beyond 2^53 in magnitude may be rounded. A value that is no number gives 0, so check
// is_number first where that matters.
double Value::as_double() const {
    switch (kind_) {
        case Kind::Int: return static_cast<double>(i_);
        case Kind::UInt: return static_cast<double>(u_);
        case Kind::Double: return d_;
        default: return 0;
    }
}

const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : members_)
        if (k == key) return &v;
    return nullptr;
}

std::size_t Value::count(std::string_view key) const {
    std::size_t n = 0;
    for (const auto& [k, v] : members_) n += (k == key);
    return n;
}

// Walks one token per round: "/a~1b/0" looks up the key "a/b", then takes item 0 of that array. A
// trailing slash leaves an empty last token, which names the member with the key "".
const Value* Value::pointer(std::string_view ptr) const {
    const Value* cur = this;
    if (ptr.empty()) return cur;
    if (ptr[0] != '/') return nullptr;
    ptr.remove_prefix(1);
    while (true) {
        auto slash = ptr.find('/');
        std::string_view raw = ptr.substr(0, slash);
        std::string token;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // Both escapes are decoded in a single pass, so "~01" gives "~1" and not "/".
            if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                token.push_back(raw[i + 1] == '0' ? '~' : '/');
                ++i;
            } else if (raw[i] == '~') {
                return nullptr;
            } else {
                token.push_back(raw[i]);
            }
        }
        if (cur->kind_ == Kind::Object) {
            cur = cur->find(token);
        } else if (cur->kind_ == Kind::Array) {
            // An index has one spelling: "0" is accepted, "" and "01" are not.
            if (token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
            std::size_t idx = 0;
            for (char c : token) {
                // The size test comes before the multiplication, so a long run of digits cannot
                // overflow idx. With 3 items, "99999" stops at its second digit, as 9 is greater
                // than 3.
                if (c < '0' || c > '9' || idx > cur->items_.size()) return nullptr;
                idx = idx * 10 + static_cast<std::size_t>(c - '0');
            }
            if (idx >= cur->items_.size()) return nullptr;
            cur = &cur->items_[idx];
        } else {
            return nullptr;
        }
        if (!cur) return nullptr;
        if (slash == std::string_view::npos) return cur;
        ptr.remove_prefix(slash + 1);
    }
}

// Leaves out the empty parts with their separators: record "profile", key "name" and message
// "missing" give "profile.name: missing", and without the record "name: missing".
std::string Error::text() const {
    if (record.empty() && key.empty()) return message;
    if (key.empty()) return fmt::format("{}: {}", record, message);
    if (record.empty()) return fmt::format("{}: {}", key, message);
    return fmt::format("{}.{}: {}", record, key, message);
}

namespace {

// The 256th nested container still opens, the 257th fails. The limit also bounds the recursion of
// repeated_key and of destroying a parsed tree.
constexpr std::size_t kMaxDepth = 256;

// Builds the tree from nlohmann's SAX events, keeping every object member.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return put(Value()); }
    bool boolean(bool b) override { return put(Value::make_bool(b)); }
    bool number_integer(number_integer_t i) override { return put(Value::make_int(i)); }
    bool number_unsigned(number_unsigned_t u) override { return put(Value::make_uint(u)); }
    bool number_float(number_float_t d, const string_t&) override { return put(Value::make_double(d)); }
    bool string(string_t& s) override { return put(Value::make_string(std::move(s))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& k) override {
        pending_keys_.push_back(std::move(k));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // Returning false ends the parse, and error_ carries the reason to the caller.
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // nlohmann's text starts with "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
        auto p = what.find("] ");
        error_ = fmt::format("invalid JSON at byte {}: {}", pos, p == std::string::npos ? what : what.substr(p + 2));
        return false;
    }

    std::optional<Value> root;
    std::string error_;

private:
    struct Frame {
        bool object;
        std::vector<Value> items;
        std::vector<Member> members;
    };

    bool fail(std::string msg) {
        error_ = std::move(msg);
        return false;
    }

    // A completed value belongs to the innermost open container, or is the root when none is open.
    // In an object it takes the key pushed last.
    bool put(Value v) {
        if (stack_.empty()) {
            root = std::move(v);
            return true;
        }
        auto& top = stack_.back();
        if (top.object) {
            top.members.emplace_back(std::move(pending_keys_.back()), std::move(v));
            pending_keys_.pop_back();
        } else {
            top.items.push_back(std::move(v));
        }
        return true;
    }

    bool open(bool object) {
        if (stack_.size() >= kMaxDepth) return fail("JSON nested too deeply");
        stack_.push_back(Frame{object, {}, {}});
        return true;
    }

    // The frame is popped before put, so that the finished container lands in its parent and not
    // in itself.
    bool close() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        return put(f.object ? Value::make_object(std::move(f.members)) : Value::make_array(std::move(f.items)));
    }

    std::vector<Frame> stack_;
    // A stack, since an outer key waits while its value is built: in {"a":{"b":1}} both "a" and
    // "b" are pending when 1 arrives; 1 takes "b", then the closed inner object takes "a".
    std::vector<std::string> pending_keys_;
};

}  // namespace

Result<Value, Error> parse(std::string_view text) {
    TreeBuilder builder;
    bool ok = false;
    try {
        // The final true makes the parser refuse anything but white space after the document.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return err(Error{"", "", std::string("invalid JSON: ") + e.what()});
    }
    if (!ok || !builder.root) return err(Error{"", "", builder.error_.empty() ? "invalid JSON" : builder.error_});
    return std::move(*builder.root);
}

// Checks the object's own keys first, then goes down depth first, each level putting its key or
// index in front of the path: {"a":[{"b":1,"b":2}]} gives "a[0].b".
std::optional<std::string> repeated_key(const Value& v) {
    auto within = [](std::string outer, const std::string& inner) {
        return outer + (!inner.empty() && inner.front() == '[' ? "" : ".") + inner;
    };
    // Holds views into the keys of v, which stays unchanged during the call.
    std::set<std::string_view> seen;
    for (const auto& [k, mv] : v.members())
        if (!seen.insert(k).second) return k;
    for (const auto& [k, mv] : v.members())
        if (auto inner = repeated_key(mv)) return within(k, *inner);
    for (std::size_t i = 0; i < v.items().size(); ++i)
        if (auto inner = repeated_key(v.items()[i])) return within("[" + std::to_string(i) + "]", *inner);
    return std::nullopt;
}

Error type_error(const Value& v, std::string_view wanted) {
    if (wanted == "integer" && v.kind() == Kind::Double) return Error{"", "", "expected an integer, found a fraction"};
    return Error{"", "", fmt::format("expected {}, found {}", wanted, v.type_name())};
}

Result<bool, Error> Decode<bool>::read(const Value& v) {
    if (v.kind() != Kind::Bool) return err(type_error(v, "boolean"));
    return v.as_bool();
}

Result<std::string, Error> Decode<std::string>::read(const Value& v) {
    if (v.kind() != Kind::String) return err(type_error(v, "string"));
    return v.as_string();
}

// Integers are accepted too: 3 reads as 3.0.
Result<double, Error> Decode<double>::read(const Value& v) {
    if (!v.is_number()) return err(type_error(v, "number"));
    return v.as_double();
}

// Keeps a reference to v, which must outlive the Record. A value that is not an object is stored
// as the first error, so later reads give empty values and finish reports it.
Record::Record(const Value& v, std::string_view name) : v_(v), name_(name) {
    if (v.kind() != Kind::Object) error_ = Error{name_, "", std::string(type_error(v, "object").message)};
}

// Scans on after the first match, since a repeat may come anywhere later; find would stop at the
// first and hide it.
const Value* Record::member(std::string_view key) {
    if (error_) return nullptr;
    const Value* first = nullptr;
    for (const auto& [k, mv] : v_.members()) {
        if (k != key) continue;
        if (first) {
            fail(key, "duplicate key");
            return nullptr;
        }
        first = &mv;
    }
    return first;
}

// Only the first error is kept, so a later failure cannot cover the one that came before it.
void Record::fail(std::string_view key, std::string message) {
    if (!error_) error_ = Error{name_, std::string(key), std::move(message)};
}

// Invalid UTF-8 is written as the replacement character; nlohmann's default handler would throw
// instead. Other non-ASCII text is written unescaped.
std::string pretty(const Ordered& v) {
    return v.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string compact(const Ordered& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qm::json
