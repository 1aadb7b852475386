#pragma once

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/error.h"

namespace Vexa::Zephronix {

// The result of a step that can fail: its value, or the Errors that say what failed, never both
// and never neither. A step that goes on past a failure (one DLL of two, say) keeps each one, in
// the order they happened. A result that nobody reads is a compile error: a failure cannot pass
// unnoticed.
template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : value_(std::move(value)) {}
    Expected(Error error) : errors_{std::move(error)} {}
    // ERRORS holds one Error at least: a failure passed on says what failed.
    Expected(std::vector<Error> errors) : errors_(std::move(errors)) {
        if (errors_.empty()) {
            throw std::logic_error("Expected: A failure without an Error.");
        }
    }

    bool HasValue() const { return value_.has_value(); }
    bool HasError() const { return !value_.has_value(); }

    T& GetValue() {
        if (!value_) {
            throw std::logic_error("Expected: Has no value.");
        }
        return *value_;
    }
    const T& GetValue() const { return const_cast<Expected*>(this)->GetValue(); }

    // The first failure; called only after HasError returned true.
    const Error& GetError() const {
        if (value_) {
            throw std::logic_error("Expected: Has no error.");
        }
        return errors_.front();
    }
    // Every failure, in order; none when it holds a value.
    const std::vector<Error>& Errors() const { return errors_; }

private:
    std::optional<T> value_;
    std::vector<Error> errors_;
};

// The result of a step that gives nothing back: success, or what failed.
template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : errors_{std::move(error)} {}
    Expected(std::vector<Error> errors) : errors_(std::move(errors)) {}

    bool HasValue() const { return errors_.empty(); }
    bool HasError() const { return !errors_.empty(); }
    // The first failure; called only after HasError returned true.
    const Error& GetError() const {
        if (errors_.empty()) {
            throw std::logic_error("Expected: Has no error.");
        }
        return errors_.front();
    }
    const std::vector<Error>& Errors() const { return errors_; }

    // Adds a failure of a step that the caller went on past.
    void Add(Error error) { errors_.push_back(std::move(error)); }
    template <typename U>
    void Add(const Expected<U>& result) {
        errors_.insert(errors_.end(), result.Errors().begin(), result.Errors().end());
    }

private:
    std::vector<Error> errors_;
};

// The failures of RESULT, for its caller to pass on as its own; nothing when it holds a value. A
// failure is passed on in one line:
//     if (auto failed = PassOn(Step())) return *failed;
template <typename T>
std::optional<std::vector<Error>> PassOn(const Expected<T>& result) {
    if (result.HasValue()) {
        return std::nullopt;
    }
    return result.Errors();
}

}  // namespace Vexa::Zephronix
