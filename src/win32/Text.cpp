#include "win32/Text.h"

#include "form/FormBinding.h"
#include "lines/Windows1252.h"

#include <windows.h>

namespace korvan::win32 {

namespace {

std::u16string units(std::wstring_view text)
{
    return {text.begin(), text.end()};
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
    const std::u16string text = korvan::fromWindows1252(bytes);
    return {text.begin(), text.end()};
}

std::string toWindows1252(std::wstring_view text)
{
    return korvan::toWindows1252(units(text));
}

std::optional<char32_t> firstOutsideWindows1252(std::wstring_view text)
{
    return korvan::firstOutsideWindows1252(units(text));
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
    if (keys.size() == 1 &&
        ((keys[0] >= 'A' && keys[0] <= 'Z') || (keys[0] >= '0' && keys[0] <= '9')))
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
