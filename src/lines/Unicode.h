#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan {

// The text conversions that every module shares: UTF-16 and UTF-8 read as
// code points, code points written as UTF-8, and UTF-8 text as a JSON string.
// A unit that is no character (a lone surrogate, a byte that starts or
// continues no valid UTF-8 sequence) reads as U+FFFD and never swallows the
// units after it, so that every output is valid UTF-8.

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// The code point that starts at text[i], and `i` moved past it; a lone
// surrogate gives U+FFFD and moves past that unit alone. i < text.size().
char32_t nextCodePoint(std::u16string_view text, std::size_t& i);
// The code point that starts at text[i], and `i` moved past it; an invalid
// sequence (a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, a sequence cut short) gives one U+FFFD for its longest
// start that could still have been valid, and `i` moves past that start
// alone. i < text.size().
char32_t nextCodePoint(std::string_view text, std::size_t& i);

// `c` appended as UTF-8; a surrogate or a value past U+10FFFF as U+FFFD.
void appendUtf8(std::string& out, char32_t c);

// The UTF-8 form of UTF-16 text.
std::string utf8FromUtf16(std::u16string_view text);

// A JSON string (with its quotes) of UTF-8 `text`, in ASCII alone, so that
// it reads right whatever character set a reader assumes: '"' and '\' and
// the controls with a short escape take it, other controls, DEL and every
// character past ASCII take \uXXXX (a surrogate pair past U+FFFF).
std::string jsonQuoted(std::string_view text);

} // namespace korvan
