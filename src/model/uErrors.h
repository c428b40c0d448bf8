#pragma once
// The one exception type of the core: it carries the message the user sees.
#include <stdexcept>
#include <string>

namespace tw {

class TError : public std::runtime_error {
public:
    explicit TError(const std::string& message) : std::runtime_error(message) {}
};

// Raised by ReadTextFile when the bytes are not UTF-8, so callers that accept
// other encodings (the HTML import) can fall back.
class TInvalidUtf8Error : public TError {
public:
    using TError::TError;
};

}  // namespace tw
