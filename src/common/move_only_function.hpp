// A callable that may own move-only values (an open stream, a unique handle), which `std::function` refuses
// because it must be copyable. The same shape as C++23's `std::move_only_function` for the calls used here:
// built from any callable of the signature, moved but never copied, empty when default-built or moved from.
// Calling an empty one is a programming error (checked by an assertion).
#pragma once

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace qm {

template <class Signature>
class MoveOnlyFunction;

template <class R, class... Args>
class MoveOnlyFunction<R(Args...)> {
public:
    MoveOnlyFunction() noexcept = default;
    MoveOnlyFunction(std::nullptr_t) noexcept {}  // NOLINT: as std::function

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, MoveOnlyFunction> && std::is_invocable_r_v<R, D&, Args...>>>
    MoveOnlyFunction(F&& f) {  // NOLINT: built implicitly from lambdas, as std::function
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> || is_std_function<D>::value) {
            D d(std::forward<F>(f));
            if (!d) return;  // an empty source gives an empty function
            callable_ = std::make_unique<Holder<D>>(std::move(d));
        } else {
            callable_ = std::make_unique<Holder<D>>(std::forward<F>(f));
        }
    }

    MoveOnlyFunction(MoveOnlyFunction&&) noexcept = default;
    MoveOnlyFunction& operator=(MoveOnlyFunction&&) noexcept = default;
    MoveOnlyFunction(const MoveOnlyFunction&) = delete;
    MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;

    explicit operator bool() const noexcept { return callable_ != nullptr; }

    R operator()(Args... args) {
        assert(callable_ && "call of an empty MoveOnlyFunction");
        return callable_->call(std::forward<Args>(args)...);
    }

private:
    template <class T>
    struct is_std_function : std::false_type {};
    template <class S>
    struct is_std_function<std::function<S>> : std::true_type {};

    struct Callable {
        virtual ~Callable() = default;
        virtual R call(Args... args) = 0;
    };
    template <class F>
    struct Holder final : Callable {
        template <class G>
        explicit Holder(G&& g) : f(std::forward<G>(g)) {}
        R call(Args... args) override { return std::invoke(f, std::forward<Args>(args)...); }
        F f;
    };

    std::unique_ptr<Callable> callable_;
};

}  // namespace qm
