#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The one converter between the line table's bytes (the Windows-1252 code
// page) and the UTF-16 text of an edit field, for every front end.
//
// Every byte 0x00..0xFF has a character: 0x80..0x9F follow the code page,
// and its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control of the same number, so that any loaded line survives a round trip.

// The character of `byte` in the code page.
char32_t windows1252Character(unsigned char byte);
// The byte of `character`; none when the code page does not hold it.
std::optional<unsigned char> windows1252Byte(char32_t character);

// How a field shows the byte 0x00: a field cannot hold a NUL (a Windows edit
// control ends its text there, and nothing would show where it stands), so
// it shows this visible stand-in, which is stored as 0x00 again.
inline constexpr char16_t NulStandIn = u'\u2400'; // SYMBOL FOR NULL

// A field's text for `bytes`, one UTF-16 unit per byte; 0x00 as NulStandIn.
std::u16string fromWindows1252(std::string_view bytes);
// The bytes of a field's text; NulStandIn (and a NUL) as 0x00. A character
// the code page cannot hold becomes "?" (one per code point: a surrogate
// pair gives a single "?", and so does an unpaired surrogate).
std::string toWindows1252(std::u16string_view text);
// The first character of `text` that a field cannot store, if any, as a
// code point (U+FFFD for an unpaired surrogate). NulStandIn is stored.
std::optional<char32_t> firstOutsideWindows1252(std::u16string_view text);

} // namespace korvan
