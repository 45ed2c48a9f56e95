/*
 * Turns typed text into an int in two steps: parseLineNumber strips blanks and then a prefix or
 * sign, and parseDigits converts the rest in base 16 or 10 and must use up every character. The
 * value stays a long long until its range is checked, so the narrowing to int cannot change it.
 */
#include "lines/LineNumber.h"

#include <charconv>
#include <climits>

namespace korvan {

namespace {

std::optional<long long> parseDigits(std::string_view digits, int base)
{
    if (digits.empty())
        return std::nullopt;
    unsigned long long value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    // One past INT_MAX is let through because the sign is not known here: 2147483648 after a minus
    // is INT_MIN, and the caller refuses it in the other cases.
    if (ec != std::errc() || ptr != end || value > static_cast<unsigned long long>(INT_MAX) + 1)
        return std::nullopt;
    return static_cast<long long>(value);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<int> parseLineNumber(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);

    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (startsWith(text, prefix)) {
            const auto value = parseDigits(text.substr(prefix.size()), 16);
            if (!value || *value > INT_MAX)
                return std::nullopt;
            return static_cast<int>(*value);
        }
    }

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would accept neither a second sign nor blanks; digits only.
    const auto value = parseDigits(text, 10);
    if (!value)
        return std::nullopt;
    const long long signedValue = negative ? -*value : *value;
    if (signedValue > INT_MAX || signedValue < INT_MIN)
        return std::nullopt;
    return static_cast<int>(signedValue);
}

} // namespace korvan
