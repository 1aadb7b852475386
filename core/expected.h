#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/error.h"

namespace Vexa::Zephronix {

// The result of an operation that can fail: a value or an Error, with callbacks for each.
template <typename T>
class Expected {
public:
    using ValueCallback = std::function<void(const T&)>;
    using ErrorCallback = std::function<void(const ErrorType&)>;

    Expected(T value) : value_(std::move(value)) {}
    Expected(const ErrorType& error) : error_(error) {}

    bool HasValue() const { return value_.has_value(); }
    bool HasError() const { return error_.has_value(); }

    T& GetValue() {
        if (!value_) {
            throw std::runtime_error("Expected: Has no value.");
        }
        return *value_;
    }
    const T& GetValue() const { return const_cast<Expected*>(this)->GetValue(); }

    const ErrorType& GetError() const { return *error_; }

    Expected& OnValue(ValueCallback callback) {
        if (value_) {
            std::move(callback)(*value_);
        }
        return *this;
    }

    Expected& OnError(ErrorCallback callback) {
        if (error_) {
            std::move(callback)(*error_);
        }
        return *this;
    }

private:
    std::optional<T> value_;
    std::optional<ErrorType> error_;
};

}  // namespace Vexa::Zephronix
