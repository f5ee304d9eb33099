// Errors as values: a result holds either the value of a successful operation or its typed error.
// One type for the whole code base (g++ 12 has no std::expected); nothing throws across a module boundary.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm {

template <class E>
struct Err {
    E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

// The empty value of an operation that only succeeds or fails.
struct Unit {
    bool operator==(const Unit&) const = default;
};

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(const T& v) : v_(std::in_place_index<0>, v) {}
    Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
    template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                                            !std::is_same_v<std::decay_t<U>, T>,
                                        int> = 0>
    Result(U&& v) : v_(std::in_place_index<0>, T(std::forward<U>(v))) {}
    template <class F>
    Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    template <class U>
    T value_or(U&& fallback) const& { return ok() ? value() : T(std::forward<U>(fallback)); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> v_;
};

// Result<void, E> is spelled Result<Unit, E>; `ok()` builds its success value.
inline Unit ok() { return {}; }

}  // namespace qm
