#include "win32/Text.h"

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
    std::wstring character;
    if (refused >= 0x10000) {
        character.push_back(static_cast<wchar_t>(0xD800 + ((refused - 0x10000) >> 10)));
        character.push_back(static_cast<wchar_t>(0xDC00 + ((refused - 0x10000) & 0x3FF)));
    } else {
        character.push_back(static_cast<wchar_t>(refused));
    }
    return L"\u201C" + character +
           L"\u201D cannot be stored: a line holds only the characters of the Windows-1252 "
           L"code page.";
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

KeyChord keyChord(std::string_view keys)
{
    KeyChord chord;
    for (;;) {
        const std::size_t plus = keys.find('+');
        if (plus == std::string_view::npos || plus + 1 == keys.size())
            break;
        const std::string_view modifier = keys.substr(0, plus);
        if (modifier == "Ctrl")
            chord.ctrl = true;
        else if (modifier == "Shift")
            chord.shift = true;
        else
            return {};
        keys.remove_prefix(plus + 1);
    }
    if (keys.size() == 1 && ((keys[0] >= 'A' && keys[0] <= 'Z') || (keys[0] >= '0' && keys[0] <= '9')))
        chord.key = static_cast<unsigned char>(keys[0]);
    else if (keys.size() >= 2 && keys.size() <= 3 && keys[0] == 'F' && keys[1] >= '1' &&
             keys[1] <= '9') {
        const int number = keys.size() == 2 ? keys[1] - '0' : (keys[1] - '0') * 10 + keys[2] - '0';
        if (keys.size() == 3 && (keys[2] < '0' || keys[2] > '9' || number > 24))
            return {};
        chord.key = VK_F1 + static_cast<unsigned>(number - 1);
    } else if (keys == "PgDown")
        chord.key = VK_NEXT;
    else if (keys == "PgUp")
        chord.key = VK_PRIOR;
    else if (keys == "Return")
        chord.key = VK_RETURN;
    else
        return {};
    return chord;
}

std::wstring keyCaption(std::string_view keys)
{
    std::wstring caption = fromUtf8(keys);
    const std::wstring::size_type at = caption.find(L"Return");
    if (at != std::wstring::npos)
        caption.replace(at, 6, L"Enter");
    return caption;
}

} // namespace korvan::win32
