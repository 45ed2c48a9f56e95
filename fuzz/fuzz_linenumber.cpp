// The typed line-number reader against a plain restatement of its rule:
// leading blanks, then a sign and decimal digits, or one of the prefixes
// "0x", "0X", "$", "x", "X" and hexadecimal digits; a value outside int is
// nothing.
#include "lines/LineNumber.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace korvan;

namespace {

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Digits only, at least one; the value saturates just past int's range.
std::optional<long long> digits(std::string_view text, int base)
{
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        const int d = digitValue(c, base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 2;
    }
    return value;
}

std::optional<int> expected(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.remove_prefix(i);
    std::size_t prefix = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        prefix = 2;
    else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        prefix = 1;
    if (prefix > 0) {
        const auto v = digits(text.substr(prefix), 16);
        if (!v || *v > INT_MAX)
            return std::nullopt;
        return static_cast<int>(*v);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const auto v = digits(text, 10);
    if (!v)
        return std::nullopt;
    const long long s = negative ? -*v : *v;
    if (s > INT_MAX || s < INT_MIN)
        return std::nullopt;
    return static_cast<int>(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (parseLineNumber(text) != expected(text))
        std::abort();
    return 0;
}
