// The result of an operation that can fail: a value, or an error that says
// why. Every fallible operation of the program returns one; the caller
// decides what to tell the user.
//
// Usage (the program's error type is Problem, model/problem.h):
//   Expected<ModelParams, Problem> Parse(...) {
//       if (bad) return Fail(ProblemKind::BadInput, "line 3: ", what);
//       return params;
//   }
//   const auto parsed = Parse(...);
//   if (!parsed) Report(parsed.error().Text); else Use(*parsed);
//
// The shape and names are those of C++23's std::expected, written out here
// because the standard libraries of some targets (the browser build's libc++)
// do not have it yet: once they do, this header becomes an alias.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace psk::model {

template <class E>
class Unexpected {
  public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};

template <class T, class E>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> failure) : held_(std::in_place_index<1>, std::move(failure).error()) {}

    bool has_value() const { return held_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only when has_value().
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !has_value().
    const E& error() const { return std::get<1>(held_); }

    // The value, or `fallback` when there is none.
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    // `next(value)` (itself an Expected with the same error type) when there
    // is a value, else this error: steps that each may fail, chained.
    template <class F>
    auto and_then(F&& next) const& {
        using Next = std::invoke_result_t<F, const T&>;
        if (has_value()) return std::forward<F>(next)(value());
        return Next(Unexpected<E>(error()));
    }
    template <class F>
    auto and_then(F&& next) && {
        using Next = std::invoke_result_t<F, T&&>;
        if (has_value()) return std::forward<F>(next)(std::move(*this).value());
        return Next(Unexpected<E>(error()));
    }

  private:
    std::variant<T, E> held_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
  public:
    Expected() = default;
    Expected(Unexpected<E> failure) : error_(std::move(failure).error()) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return *error_; }

    template <class F>
    auto and_then(F&& next) const {
        using Next = std::invoke_result_t<F>;
        if (has_value()) return std::forward<F>(next)();
        return Next(Unexpected<E>(error()));
    }

  private:
    std::optional<E> error_;
};

}  // namespace psk::model
