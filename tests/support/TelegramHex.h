#pragma once

// Telegram bytes as upper-case hex pairs separated by blanks, so a failed
// comparison shows where two telegrams differ.

#include "telegram/Telegram.h"

#include <string>
#include <vector>

namespace korvan::test {

inline std::string hexOf(const std::vector<Byte>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const Byte b : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

inline std::string hexOf(const TextTelegram& t)
{
    return hexOf(std::vector<Byte>(t.begin(), t.end()));
}

} // namespace korvan::test
