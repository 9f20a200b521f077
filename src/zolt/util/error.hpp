#pragma once
#include <stdexcept>
#include <string>

namespace zolt {

// A failure the user can cause: bad file, bad query, missing template. what() is the message shown.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A violated internal assumption, such as a bond index beyond the atom list.
class InternalFault : public std::logic_error {
public:
    explicit InternalFault(const std::string& message) : std::logic_error(message) {}
};

}  // namespace zolt
