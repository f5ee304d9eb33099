// The strict JSON layer. Every JSON record the launcher reads (back-end answers, the build manifest, the local
// state files) goes through it, so that one rule set holds everywhere:
//  - members in any order, keys matched exactly; unknown keys are read over and ignored;
//  - a known key given twice fails the record (an unknown one given twice does not);
//  - required: present and not null; optional: missing or null is absent; default: taken only when the key is
//    missing (a present null is refused);
//  - integers must be JSON integers within the member's width (1.0 is not an integer);
//  - one failing element fails the whole record, and the error names the record and the key.
// nlohmann's own parser silently keeps the last of two equal keys, so documents are read through its SAX
// interface into a tree that keeps every member.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace qm::json {

enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };

class Value;
using Member = std::pair<std::string, Value>;

// One parsed JSON value. Objects keep all their members in document order, duplicates included.
class Value {
public:
    Value() = default;
    static Value make_bool(bool b);
    static Value make_int(std::int64_t i);
    static Value make_uint(std::uint64_t u);
    static Value make_double(double d);
    static Value make_string(std::string s);
    static Value make_array(std::vector<Value> items);
    static Value make_object(std::vector<Member> members);

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::UInt || kind_ == Kind::Double; }
    bool is_integer() const { return kind_ == Kind::Int || kind_ == Kind::UInt; }
    // "null", "boolean", "integer", "number", "string", "array", "object"
    std::string_view type_name() const;

    bool as_bool() const { return b_; }
    std::int64_t as_int() const { return i_; }      // Kind::Int (negative numbers)
    std::uint64_t as_uint() const { return u_; }    // Kind::UInt (non-negative integers)
    double as_double() const;                       // any number
    const std::string& as_string() const { return s_; }
    const std::vector<Value>& items() const { return items_; }
    const std::vector<Member>& members() const { return members_; }

    // The first member of that name, or null when there is none.
    const Value* find(std::string_view key) const;
    std::size_t count(std::string_view key) const;
    // RFC 6901 JSON pointer ("" is the value itself); null when the path does not exist.
    const Value* pointer(std::string_view ptr) const;

private:
    Kind kind_ = Kind::Null;
    bool b_ = false;
    std::int64_t i_ = 0;
    std::uint64_t u_ = 0;
    double d_ = 0;
    std::string s_;
    std::vector<Value> items_;
    std::vector<Member> members_;
};

struct Error {
    std::string record;   // the record being read ("" for a syntax error)
    std::string key;      // the key path inside it ("profile.name", "mods[2].slug"; "" for the record itself)
    std::string message;  // what was wrong
    std::string text() const;
    bool operator==(const Error&) const = default;
};

// Parses one JSON document (UTF-8, nothing but white space after it, nesting at most 256 deep).
Result<Value, Error> parse(std::string_view text);

// The first key that an object anywhere in the value gives twice, for the files that must not repeat even the
// keys their reader skips; nothing when no object repeats one.
std::optional<std::string> repeated_key(const Value& v);

// Reading of one type from a value. Specialise for each record:
//   template <> struct qm::json::Decode<Profile> { static Result<Profile, Error> read(const Value&); };
// and build the record inside with `Record`.
template <class T>
struct Decode;

// Reads an object member by member, keeping the first error. After an error every accessor returns an empty
// value, so a reader can be written straight through and checked once with `finish`.
class Record {
public:
    Record(const Value& v, std::string_view name);

    template <class T>
    T required(std::string_view key);
    template <class T>
    std::optional<T> optional(std::string_view key);
    template <class T>
    T with_default(std::string_view key, T fallback);

    // The member's value when the key is present once (also when it is null); null when it is missing.
    // A key given twice fails the record and gives null.
    const Value* member(std::string_view key);
    bool has(std::string_view key) const { return v_.find(key) != nullptr; }

    bool ok() const { return !error_; }
    const Error& error() const { return *error_; }
    void fail(std::string_view key, std::string message);

    template <class T>
    Result<T, Error> finish(T value) {
        if (error_) return err(*error_);
        return value;
    }

private:
    template <class T>
    std::optional<T> decode_member(std::string_view key, const Value& v);

    const Value& v_;
    std::string name_;
    std::optional<Error> error_;
};

// Parses the text and reads it as T.
template <class T>
Result<T, Error> read(const Value& v) {
    return Decode<T>::read(v);
}
template <class T>
Result<T, Error> read(std::string_view text) {
    auto v = parse(text);
    if (!v) return err(std::move(v).error());
    return Decode<T>::read(*v);
}

// ---- decoders of the plain types ----

Error type_error(const Value& v, std::string_view wanted);

template <>
struct Decode<Value> {
    static Result<Value, Error> read(const Value& v) { return v; }
};
template <>
struct Decode<bool> {
    static Result<bool, Error> read(const Value& v);
};
template <>
struct Decode<std::string> {
    static Result<std::string, Error> read(const Value& v);
};
template <>
struct Decode<double> {
    static Result<double, Error> read(const Value& v);
};

// Integers of every width: JSON integers only, range checked exactly.
template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Decode<I> {
    static Result<I, Error> read(const Value& v) {
        if (v.kind() == Kind::Int) {
            auto x = v.as_int();
            if constexpr (std::is_signed_v<I>) {
                if (x >= std::numeric_limits<I>::min() && x <= std::numeric_limits<I>::max())
                    return static_cast<I>(x);
            }
            return err(Error{"", "", "integer out of range: " + std::to_string(x)});
        }
        if (v.kind() == Kind::UInt) {
            auto x = v.as_uint();
            if (x <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(x);
            return err(Error{"", "", "integer out of range: " + std::to_string(x)});
        }
        return err(type_error(v, "integer"));
    }
};

template <class T>
struct Decode<std::vector<T>> {
    static Result<std::vector<T>, Error> read(const Value& v) {
        if (v.kind() != Kind::Array) return err(type_error(v, "array"));
        std::vector<T> out;
        out.reserve(v.items().size());
        for (std::size_t i = 0; i < v.items().size(); ++i) {
            auto item = Decode<T>::read(v.items()[i]);
            if (!item) {
                Error e = std::move(item).error();
                e.key = "[" + std::to_string(i) + "]" + (e.key.empty() || e.key[0] == '[' ? "" : ".") + e.key;
                return err(std::move(e));
            }
            out.push_back(std::move(*item));
        }
        return out;
    }
};

// An object read as a map from its keys (a key given twice fails).
template <class T>
struct Decode<std::map<std::string, T>> {
    static Result<std::map<std::string, T>, Error> read(const Value& v) {
        if (v.kind() != Kind::Object) return err(type_error(v, "object"));
        std::map<std::string, T> out;
        for (const auto& [k, mv] : v.members()) {
            auto item = Decode<T>::read(mv);
            if (!item) {
                Error e = std::move(item).error();
                e.key = k + (e.key.empty() ? "" : ".") + e.key;
                return err(std::move(e));
            }
            if (!out.emplace(k, std::move(*item)).second) return err(Error{"", k, "duplicate key"});
        }
        return out;
    }
};

// ---- Record template members ----

template <class T>
std::optional<T> Record::decode_member(std::string_view key, const Value& v) {
    auto r = Decode<T>::read(v);
    if (!r) {
        Error inner = std::move(r).error();
        std::string path(key);
        if (!inner.key.empty()) path += (inner.key[0] == '[' ? "" : ".") + inner.key;
        fail(path, std::move(inner.message));
        return std::nullopt;
    }
    return std::move(*r);
}

template <class T>
T Record::required(std::string_view key) {
    if (error_) return T{};
    const Value* v = member(key);
    if (error_) return T{};
    if (!v) { fail(key, "missing"); return T{}; }
    if (v->is_null()) { fail(key, "null where a value is required"); return T{}; }
    auto out = decode_member<T>(key, *v);
    return out ? std::move(*out) : T{};
}

template <class T>
std::optional<T> Record::optional(std::string_view key) {
    if (error_) return std::nullopt;
    const Value* v = member(key);
    if (!v || v->is_null()) return std::nullopt;
    return decode_member<T>(key, *v);
}

template <class T>
T Record::with_default(std::string_view key, T fallback) {
    if (error_) return fallback;
    const Value* v = member(key);
    if (error_) return fallback;
    if (!v) return fallback;
    if (v->is_null()) { fail(key, "null where a value or no key is expected"); return fallback; }
    auto out = decode_member<T>(key, *v);
    return out ? std::move(*out) : std::move(fallback);
}

// ---- writers ----

// Objects whose members keep the order in which they were inserted.
using Ordered = nlohmann::ordered_json;

// Pretty JSON: two spaces per level, `"key": value`, LF line ends, no line feed after the final brace.
std::string pretty(const Ordered& v);
// Compact JSON with members in insertion order.
std::string compact(const Ordered& v);

}  // namespace qm::json
