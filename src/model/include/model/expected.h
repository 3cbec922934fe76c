// The result of an operation that can fail: a value, or an error that says
// why. Every fallible operation of the program returns one; the caller
// decides what to tell the user.
//
// Usage:
//   Expected<ModelParams, ParameterError> Parse(...) {
//       if (bad) return Unexpected(ParameterError{...});
//       return params;
//   }
//   const auto parsed = Parse(...);
//   if (!parsed) Report(parsed.error()); else Use(*parsed);
//
// The shape and names are those of C++23's std::expected, written out here
// because the standard libraries of some targets (the browser build's libc++)
// do not have it yet: once they do, this header becomes an alias.
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace psk {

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

  private:
    std::optional<E> error_;
};

}  // namespace psk
