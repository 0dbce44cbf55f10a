// The answer of an operation that declines to run: a message for the user, given before anything changed.
#pragma once

#include <optional>
#include <string>

namespace ondrel {

struct Refusal {
    std::string message;  // names the field and the reason, e.g. "E step (V): must not be 0."
};

// Empty when the operation went ahead.
using Verdict = std::optional<Refusal>;

inline Verdict refuse(std::string message) { return Refusal{std::move(message)}; }

}  // namespace ondrel
