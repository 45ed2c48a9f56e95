/*
 * Converts text between the UTF-16 of the Windows API and the UTF-8 and Windows-1252 of the shared
 * code, and translates file filters and key names into Windows' forms. The UTF-8 conversions call
 * the system, while those for Windows-1252 pass to the shared functions of the same names in the
 * outer namespace.
 */
#include "win32/Text.h"

#include "form/FormBinding.h"
#include "lines/Windows1252.h"

#include <windows.h>

#include <utility>

namespace korvan::win32 {

namespace {

// wchar_t and char16_t are different types of the same width on Windows, so the units are copied
// unchanged, surrogate pairs included.
std::u16string units(std::wstring_view text)
{
    return {text.begin(), text.end()};
}

} // namespace

std::wstring fromUtf8(std::string_view text)
{
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call only counts, the second converts. With the size passed explicitly, no null is
    // added to the count and nulls inside the text are kept.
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

// Makes the list of null-ended strings that file dialogs expect. "Text|*.txt|All" has three parts,
// so it is cut at its last separator and leaves the one pair "Text" and "*.txt".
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
    // A single part has no separator to cut at, so the whole list is emptied.
    if (parts % 2 != 0)
        pairs.resize(pairs.rfind(L'\0') == std::wstring::npos ? 0 : pairs.rfind(L'\0'));
    if (pairs.empty())
        return std::wstring(2, L'\0');
    // The first null ends the last string, the second the list.
    pairs.append(2, L'\0');
    return pairs;
}

KeyChord keyChord(const form::KeyChord& key)
{
    using form::KeyName;
    // The virtual keys of the keys that have a name of their own.
    static constexpr std::pair<KeyName, unsigned> Named[] = {
        {KeyName::Return, VK_RETURN}, {KeyName::PageDown, VK_NEXT}, {KeyName::PageUp, VK_PRIOR},
        {KeyName::Escape, VK_ESCAPE}, {KeyName::Delete, VK_DELETE}, {KeyName::Insert, VK_INSERT},
    };
    KeyChord chord{.ctrl = key.ctrl, .shift = key.shift, .alt = key.alt};
    if (key.name == KeyName::Character)
        chord.key = static_cast<unsigned char>(key.character); // as ASCII writes it
    else if (key.name == KeyName::Function)
        chord.key = VK_F1 + static_cast<unsigned>(key.function - 1);
    for (const auto& [name, virtualKey] : Named) {
        if (name == key.name)
            chord.key = virtualKey;
    }
    // A key without a code yields an empty chord, so its modifiers are dropped as well.
    return chord.key ? chord : KeyChord{};
}

KeyChord keyChord(std::string_view keys)
{
    return keyChord(form::parseKey(keys));
}

// Changes only the wording for display: "Ctrl+Return" becomes "Ctrl+Enter", and text without
// "Return" stays as it is.
std::wstring keyCaption(std::string_view keys)
{
    std::wstring caption = fromUtf8(keys);
    const std::wstring::size_type at = caption.find(L"Return");
    if (at != std::wstring::npos)
        caption.replace(at, 6, L"Enter");
    return caption;
}

} // namespace korvan::win32
