#pragma once

#include <string>

// The message of the `Error` that `f` raises, or a marker when it raises none.
template <typename Error, typename F> std::string raisedBy(F f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<nothing raised>";
}
