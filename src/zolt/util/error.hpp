#pragma once
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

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

// The message of `e` followed by those of the causes nested in it with std::throw_with_nested,
// outermost first.
inline std::vector<std::string> error_messages(const std::exception& e) {
    std::vector<std::string> messages{e.what()};
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
        for (std::string& m : error_messages(cause)) messages.push_back(std::move(m));
    } catch (...) {
    }
    return messages;
}

// The message of `e` with each nested cause on a line of its own, as the commands print it:
// "MESSAGE\n  caused by: CAUSE".
inline std::string error_text(const std::exception& e) {
    const std::vector<std::string> messages = error_messages(e);
    std::string text = messages.front();
    for (std::size_t k = 1; k < messages.size(); ++k) text += "\n  caused by: " + messages[k];
    return text;
}

}  // namespace zolt
