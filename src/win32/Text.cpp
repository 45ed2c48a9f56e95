#include "win32/Text.h"

#include "form/FormBinding.h"

#include <windows.h>

namespace korvan::win32 {

namespace {

constexpr UINT CodePage1252 = 1252;

bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Does the code page hold this one UTF-16 unit, both ways, without a
// best-fit stand-in?
bool inWindows1252(wchar_t c)
{
    if (c < 0x80)
        return true;
    char byte = 0;
    BOOL usedDefault = FALSE;
    if (WideCharToMultiByte(CodePage1252, WC_NO_BEST_FIT_CHARS, &c, 1, &byte, 1, nullptr,
                            &usedDefault) != 1 ||
        usedDefault)
        return false;
    wchar_t back = 0;
    return MultiByteToWideChar(CodePage1252, 0, &byte, 1, &back, 1) == 1 && back == c;
}

} // namespace

std::wstring fromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring fromWindows1252(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        wchar_t c = static_cast<unsigned char>(byte);
        if (c >= 0x80)
            MultiByteToWideChar(CodePage1252, 0, &byte, 1, &c, 1);
        text.push_back(c);
    }
    return text;
}

std::string toWindows1252(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            bytes.push_back('?');
            ++i;
            continue;
        }
        if (!inWindows1252(c)) {
            bytes.push_back('?');
            continue;
        }
        char byte = static_cast<char>(c);
        if (c >= 0x80)
            WideCharToMultiByte(CodePage1252, WC_NO_BEST_FIT_CHARS, &c, 1, &byte, 1, nullptr,
                                nullptr);
        bytes.push_back(byte);
    }
    return bytes;
}

std::optional<char32_t> firstOutsideWindows1252(std::wstring_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                   (static_cast<char32_t>(text[i + 1]) - 0xDC00);
        if (!inWindows1252(c))
            return static_cast<char32_t>(c);
    }
    return std::nullopt;
}

std::wstring refusedHint(char32_t refused)
{
    return fromUtf8(form::refusedHint(refused));
}

std::wstring dialogFilter(std::string_view filter)
{
    std::wstring pairs = fromUtf8(filter);
    for (wchar_t& c : pairs) {
        if (c == L'|')
            c = L'\0';
    }
    // A description without its patterns is no pair, and the dialog would
    // read past the list: it is left out.
    std::size_t parts = filter.empty() ? 0 : 1;
    for (const wchar_t c : pairs)
        parts += c == L'\0';
    if (parts % 2 != 0)
        pairs.resize(pairs.rfind(L'\0') == std::wstring::npos ? 0 : pairs.rfind(L'\0'));
    if (pairs.empty())
        return std::wstring(2, L'\0');
    pairs.append(2, L'\0');
    return pairs;
}

} // namespace korvan::win32
