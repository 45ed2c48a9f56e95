#pragma once

#include <QString>

// The message of the `Error` that `f` raises, or a marker when it raises none.
template <typename Error, typename F> QString raisedBy(F f)
{
    try {
        f();
    } catch (const Error& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<nothing raised>");
}
