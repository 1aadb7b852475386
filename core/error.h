#pragma once

#include <string>
#include <utility>

namespace Vexa::Zephronix {

// What went wrong in a step: a readable message and a code (0 everywhere in the utility).
template <typename CodeT>
class Error {
public:
    Error(std::string message, CodeT code) : message(std::move(message)), code(code) {}

    std::string message;
    CodeT code;
};

using ErrorType = Error<unsigned int>;

}  // namespace Vexa::Zephronix
