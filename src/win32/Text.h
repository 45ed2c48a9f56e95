#pragma once

#include "form/FormKeys.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvan::win32 {

// The conversions at the Windows front end's edge: the core speaks UTF-8
// (prompts, port names, file names) and Windows-1252 bytes (the entry
// fields' texts); Windows speaks UTF-16.

std::wstring fromUtf8(std::string_view text);
// Unpaired surrogates, which a typed name cannot hold, become U+FFFD.
std::string toUtf8(std::wstring_view text);

// The line table's converter (lines/Windows1252.h) over Windows' wide
// strings.
std::wstring fromWindows1252(std::string_view bytes);
std::string toWindows1252(std::wstring_view text);
std::optional<char32_t> firstOutsideWindows1252(std::wstring_view text);

// The hint shown at a field that refused `refused`.
std::wstring refusedHint(char32_t refused);

// "Description|patterns|..." as the prompts give it, into the common
// dialogs' list of NUL-separated pairs ended by two NULs.
std::wstring dialogFilter(std::string_view filter);

// A key of the window (form::parseKey) as Windows gives it: the virtual key
// and the modifiers held with it.
struct KeyChord {
    unsigned key = 0; // 0: no key
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};
KeyChord keyChord(const form::KeyChord& key);
// The binding table's text of a key ("Ctrl+O", "F1", "Ctrl+Return").
KeyChord keyChord(std::string_view keys);
// The key as a Windows menu shows it beside a caption ("Ctrl+Enter").
std::wstring keyCaption(std::string_view keys);

} // namespace korvan::win32
