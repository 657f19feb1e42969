#pragma once
// Typed errors the engine raises where a caller may catch and log them with its own prefix.
#include <stdexcept>
#include <string>

namespace engine {

// Raised when code uses a handle whose object has been destroyed (or was never set).
class DeadRefError : public std::runtime_error {
public:
    explicit DeadRefError(const std::string& what) : std::runtime_error(what) {}
};

// Raised for an index outside a list the game reads (colour table, tile list).
class IndexError : public std::out_of_range {
public:
    explicit IndexError(const std::string& what) : std::out_of_range(what) {}
};

// Raised when a component the code needs is missing on an object.
class MissingComponentError : public std::runtime_error {
public:
    explicit MissingComponentError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace engine
