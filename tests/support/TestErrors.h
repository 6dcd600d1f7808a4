#pragma once

// The message of what an action raises, for tests that check messages.

#include <exception>
#include <string>

namespace dav::test {

// The message of the exception the action raises, or "" when it raises none.
template <typename F>
std::string ErrorOf(F&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace dav::test
