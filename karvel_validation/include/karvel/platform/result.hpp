// Errors travel as values: a function that can fail returns Result<T, E>.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace karvel {

// The error carrier that `fail` builds. A Result takes it only through its error constructor, so
// an error value that T could also be built from still lands on the error side.
template <class E>
struct Failure {
    E error;
};

// Wraps an error so that it converts into any Result whose error type accepts it.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    // decay_t strips references and cv-qualifiers, so an lvalue argument is copied into the
    // Failure and an rvalue is moved.
    return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

// True only for Failure<E> itself. The value constructor uses it to refuse Failure arguments.
template <class T>
struct is_failure : std::false_type {};
template <class E>
struct is_failure<Failure<E>> : std::true_type {};

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    // Takes anything T can be built from, except a Failure, which goes to the error side, and a
    // Result of this same type, so that copy and move use the implicit constructors.
    template <class U = T>
        requires(std::is_constructible_v<T, U &&> &&
                 !is_failure<std::remove_cvref_t<U>>::value &&
                 !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G>
        requires std::is_constructible_v<E, G &&>
    Result(Failure<G> failure) : storage_(std::in_place_index<1>, std::move(failure.error)) {}

    // Alternative 0 of the variant holds the value and alternative 1 the error.
    bool has_value() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    // std::get throws std::bad_variant_access when the Result holds an error, so check has_value()
    // first. The same holds for error() on a value.
    T& value() & { return std::get<0>(storage_); }
    const T& value() const& { return std::get<0>(storage_); }
    // Moves the value out, as KARVEL_TRY_ASSIGN does through std::move(tmp).value().
    T&& value() && { return std::get<0>(std::move(storage_)); }

    E& error() & { return std::get<1>(storage_); }
    const E& error() const& { return std::get<1>(storage_); }
    E&& error() && { return std::get<1>(std::move(storage_)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // A default-constructed Result<void, E> is a success, because the variant starts on its first
    // alternative, monostate.
    Result() = default;
    template <class G>
        requires std::is_constructible_v<E, G &&>
    Result(Failure<G> failure) : storage_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    E& error() & { return std::get<1>(storage_); }
    const E& error() const& { return std::get<1>(storage_); }
    E&& error() && { return std::get<1>(std::move(storage_)); }

private:
    std::variant<std::monostate, E> storage_;
};

}  // namespace karvel

// Two levels let __LINE__ expand before pasting; pasting directly would give the literal name
// karvel_try_tmp___LINE__.
#define KARVEL_CONCAT_INNER(a, b) a##b
#define KARVEL_CONCAT(a, b) KARVEL_CONCAT_INNER(a, b)

// Returns the error of `expr` from the enclosing function, converting it.
#define KARVEL_TRY(expr)                                                   \
    do {                                                                   \
        auto&& karvel_try_result_ = (expr);                                \
        if (!karvel_try_result_.has_value())                               \
            return ::karvel::fail(std::move(karvel_try_result_).error());  \
    } while (false)

// `KARVEL_TRY_ASSIGN(auto x, f());` declares x from the value of f() or returns its error.
#define KARVEL_TRY_ASSIGN(lhs, expr) \
    KARVEL_TRY_ASSIGN_IMPL(KARVEL_CONCAT(karvel_try_tmp_, __LINE__), lhs, expr)
// Not wrapped in a block, so `lhs` stays declared in the caller's scope. Two uses on one source
// line would declare the same temporary twice.
#define KARVEL_TRY_ASSIGN_IMPL(tmp, lhs, expr)             \
    auto tmp = (expr);                                     \
    if (!tmp.has_value())                                  \
        return ::karvel::fail(std::move(tmp).error());     \
    lhs = std::move(tmp).value()
