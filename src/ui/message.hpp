// The value an interaction produces. The layer knows nothing of the application's message type: it keeps
// whatever the view gave it and hands it back untouched.
#pragma once

#include <any>
#include <type_traits>
#include <typeinfo>

namespace qm::ui {

class Message {
public:
    Message() = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Message>>>
    Message(T&& value) : value_(std::forward<T>(value)) {}  // NOLINT: built in place by the views

    bool has_value() const { return value_.has_value(); }
    // The message as the type it was given in, or null for any other type.
    template <class T>
    const T* get() const {
        return std::any_cast<T>(&value_);
    }
    // The type it was given in (`typeid(void)` when empty).
    const std::type_info& type() const { return value_.type(); }

private:
    std::any value_;
};

}  // namespace qm::ui
