#pragma once
// The message of the zolt::Error a call throws, for tests that compare messages whole.
#include <functional>
#include <string>

#include "zolt/util/error.hpp"

namespace zolt::test {

// What `f` throws as zolt::Error, or "" when it throws nothing.
inline std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace zolt::test
