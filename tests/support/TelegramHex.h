#pragma once

// Telegram bytes as upper-case hex pairs separated by blanks, so a failed
// comparison shows where two telegrams differ.

#include "telegram/Telegram.h"

#include <QByteArray>

#include <vector>

namespace korvan::test {

inline QByteArray hexOf(const std::vector<Byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toHex(' ')
        .toUpper();
}

inline QByteArray hexOf(const TextTelegram& t)
{
    return hexOf(std::vector<Byte>(t.begin(), t.end()));
}

} // namespace korvan::test
