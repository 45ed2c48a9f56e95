#pragma once

#include "lines/LineTable.h"
#include "lines/TextLine.h"
#include "telegram/Telegram.h"

#include <cstddef>
#include <string>
#include <vector>

namespace korvan {

// .syx files: raw MIDI bytes, as the hex telegram sends them, one after the
// other. Nothing here reads or writes a file; the callers do, through the
// safe writer.

// The pairs a hex line takes when bytes are written into it: 34, without
// blanks, in columns 1 to 68.
inline constexpr std::size_t PairsPerHexLine = 34;

// What importing a file's bytes from a line on would do. A file becomes
// runs of hex lines, each run at most TelegramCapacity bytes, split only
// between messages and only where the run after the split frames alone as
// it frames within the file: the next byte starts a message with a status
// byte of its own (running status does not carry from one send to the
// next), and no SysEx or other message is open there. The runs are
// separated by one blank text line; a blank line also follows the last run
// when the line after it is a hex line, which would otherwise join the run.
struct SysExImport {
    // Non-empty: the import is refused, and says why; nothing else is set.
    std::string refusal;
    int firstLine = 0;
    int lastLine = 0;            // the last line replaced
    std::vector<TextLine> lines; // lines firstLine..lastLine, in order
    std::size_t runs = 0;
    std::size_t messages = 0;
};

// Plans the import of `bytes` into `table` from `firstLine` (1..100) on.
// Refused: an empty file; bytes that break the complete-message rules (the
// send's words, framingProblem, with the byte's place in the file); a message
// (or messages that can only be sent together) longer than TelegramCapacity;
// a file that does not fit into the lines left, saying how much would.
SysExImport planSysExImport(const std::vector<Byte>& bytes, const LineTable& table, int firstLine);

// Writes a planned import into the table.
void applySysExImport(const SysExImport& plan, LineTable& table);

// The question asked before an import replaces lines: "Lines 12 to 43 will
// be replaced. Go on?" (one line: "Line 12 will be replaced. Go on?").
std::string replacedLinesQuestion(const SysExImport& plan);

// The first byte of a hex run (the bytes BuildHexTelegram gathered from
// `firstLine`) that breaks the complete-message rules, in the user's terms:
// "Line 5, column 7: data byte 3C has no status byte before it"; empty when
// the run frames whole. The send refuses such a run, and so does an export.
std::string hexRunProblem(const LineTable& table, int firstLine, const std::vector<Byte>& run);

// One telegram that Send sends from the table: the text telegram of a text
// line, or the hex run that starts at `firstLine`.
struct LineTelegram {
    int firstLine = 0;
    int lastLine = 0; // the run's last line; firstLine for a text line
    bool hex = false;
    std::vector<Byte> bytes;
};

// "Every line", as the export writes it: each line of the table that Send
// would send, once, in line order. A text line that is not blank gives its
// text telegram; a hex run (a line tagged "$" whose line before is not one,
// with the tagged lines that follow it) gives its bytes once, as sent from
// its first line; blank lines, and runs without a single pair, send
// nothing and are left out. Raises RangeError for a run over
// TelegramCapacity, as its send would.
std::vector<LineTelegram> everyLineTelegrams(const LineTable& table);

// The name of the `index`th (from 1) of `count` files of one export per
// line: "NAME-01.syx" for "NAME.syx" (the extension in any case, or none).
// Two digits, more where the count needs them.
std::string numberedSysExName(const std::string& fileName, std::size_t index, std::size_t count);

} // namespace korvan
