#include "send/SysExFile.h"

#include "lines/RangeError.h"
#include "midi/MidiMessages.h"

#include <algorithm>
#include <optional>

namespace korvan {

namespace {

bool isRealTime(Byte b)
{
    return b >= 0xF8;
}

// A status byte that begins a message other than a real-time one.
bool beginsMessage(Byte b)
{
    return b >= 0x80 && b <= 0xF6;
}

std::size_t linesFor(std::size_t bytes)
{
    return (bytes + PairsPerHexLine - 1) / PairsPerHexLine;
}

// The places where a well-framed file may be cut into runs that each frame
// alone as they do within it: at a message's end, where the next byte
// begins a message with its own status byte. A real-time byte there
// qualifies only when what follows the real-time bytes does too (or the
// file ends): otherwise a message is open around them, or running status
// goes on behind them. The end of the file is the last place.
std::vector<std::size_t> cutPlaces(const std::vector<Byte>& bytes,
                                   const std::vector<std::size_t>& ends)
{
    std::vector<std::size_t> cuts;
    for (std::size_t end : ends) {
        if (end >= bytes.size())
            break;
        std::size_t next = end;
        while (next < bytes.size() && isRealTime(bytes[next]))
            ++next;
        if (next == bytes.size() || beginsMessage(bytes[next]))
            cuts.push_back(end);
    }
    cuts.push_back(bytes.size());
    return cuts;
}

struct Layout {
    std::vector<std::size_t> runEnds; // each run's end in the file
    std::size_t lines = 0;            // hex lines and the blank lines between runs
    // Where no cut lets a run of at most TelegramCapacity bytes go on.
    std::optional<std::size_t> tooLongFrom, tooLongTo;
};

// Lays the file out greedily: each run as long as TelegramCapacity, and the
// lines left (`maxLines`), allow. Stops at the first run that cannot be made.
Layout layOut(const std::vector<std::size_t>& cuts, std::size_t maxLines)
{
    Layout layout;
    std::size_t start = 0;
    std::size_t k = 0; // the first cut after `start`
    while (k < cuts.size()) {
        const std::size_t separator = layout.runEnds.empty() ? 0 : 1;
        if (layout.lines + separator >= maxLines)
            break;
        const std::size_t lineRoom = (maxLines - layout.lines - separator) * PairsPerHexLine;
        const std::size_t room = std::min(TelegramCapacity, lineRoom);
        std::size_t best = k;
        bool found = false;
        for (std::size_t j = k; j < cuts.size() && cuts[j] - start <= room; ++j) {
            best = j;
            found = true;
        }
        if (!found) {
            if (cuts[k] - start > TelegramCapacity) {
                layout.tooLongFrom = start;
                layout.tooLongTo = cuts[k];
            }
            break;
        }
        layout.lines += separator + linesFor(cuts[best] - start);
        layout.runEnds.push_back(cuts[best]);
        start = cuts[best];
        k = best + 1;
    }
    return layout;
}

std::size_t messagesWithin(const std::vector<std::size_t>& ends, std::size_t length)
{
    return std::size_t(std::upper_bound(ends.begin(), ends.end(), length) - ends.begin());
}

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char HexDigits[] = "0123456789ABCDEF";

TextLine hexLine(const std::vector<Byte>& bytes, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        text += HexDigits[bytes[i] >> 4];
        text += HexDigits[bytes[i] & 0x0F];
    }
    text.resize(LineWidth - 1, ' ');
    text += HexTag;
    return TextLine::fromText(text);
}

} // namespace

SysExImport planSysExImport(const std::vector<Byte>& bytes, const LineTable& table, int firstLine)
{
    SysExImport plan;
    if (firstLine < 1 || firstLine > MaxLines)
        throw RangeError();
    if (bytes.empty()) {
        plan.refusal = "The file holds no bytes. Nothing was imported.";
        return plan;
    }
    std::vector<MidiMessage> messages;
    std::vector<std::size_t> ends;
    std::size_t offset = 0;
    const MidiResult framed =
        frameMidiMessages(bytes.data(), bytes.size(), messages, offset, &ends);
    if (framed != MidiError::NoError) {
        plan.refusal = "Byte " + std::to_string(offset + 1) +
                       " of the file: " + framingProblem(framed, bytes.at(offset)) +
                       ". A hex run must form complete MIDI messages; nothing was imported.";
        return plan;
    }
    const std::vector<std::size_t> cuts = cutPlaces(bytes, ends);
    const std::size_t linesLeft = std::size_t(MaxLines - firstLine + 1);
    // Laid out with no limit of lines first: a message too long for any run
    // is refused as that, wherever the file would be imported.
    const Layout whole = layOut(cuts, std::size_t(-1) / 2);
    if (whole.tooLongFrom) {
        const std::size_t from = *whole.tooLongFrom, to = *whole.tooLongTo;
        const std::size_t inside = messagesWithin(ends, to) - messagesWithin(ends, from);
        plan.refusal =
            "Bytes " + std::to_string(from + 1) + " to " + std::to_string(to) + " of the file (" +
            (inside == 1 ? std::string("one message")
                         : std::to_string(inside) + " messages that can only be sent together") +
            ") hold " + std::to_string(to - from) + " bytes, but a hex run sends at most " +
            std::to_string(TelegramCapacity) + ". Nothing was imported.";
        return plan;
    }
    if (whole.lines > linesLeft) {
        const Layout fits = layOut(cuts, linesLeft);
        const std::size_t fitBytes = fits.runEnds.empty() ? 0 : fits.runEnds.back();
        plan.refusal =
            "The file needs " + std::to_string(whole.lines) + " lines from line " +
            std::to_string(firstLine) + " on, but " + plural(linesLeft, "is", "are") +
            " left (to line " + std::to_string(MaxLines) + "), which would hold " +
            (fitBytes == 0
                 ? std::string("none of its messages")
                 : "its first " + std::to_string(messagesWithin(ends, fitBytes)) + " of " +
                       std::to_string(ends.size()) + " messages (" + std::to_string(fitBytes) +
                       " of " + std::to_string(bytes.size()) + " bytes)") +
            ". Nothing was imported.";
        return plan;
    }

    std::size_t start = 0;
    for (std::size_t end : whole.runEnds) {
        if (start > 0)
            plan.lines.emplace_back();
        for (std::size_t from = start; from < end; from += PairsPerHexLine)
            plan.lines.push_back(hexLine(bytes, from, std::min(end, from + PairsPerHexLine)));
        start = end;
    }
    const int after = firstLine + int(plan.lines.size());
    if (after <= MaxLines && table.line(after).isHex())
        plan.lines.emplace_back();
    plan.firstLine = firstLine;
    plan.lastLine = firstLine + int(plan.lines.size()) - 1;
    plan.runs = whole.runEnds.size();
    plan.messages = ends.size();
    return plan;
}

void applySysExImport(const SysExImport& plan, LineTable& table)
{
    for (std::size_t i = 0; i < plan.lines.size(); ++i)
        table.setLine(plan.firstLine + int(i), plan.lines[i]);
}

std::string replacedLinesQuestion(const SysExImport& plan)
{
    if (plan.firstLine == plan.lastLine)
        return "Line " + std::to_string(plan.firstLine) + " will be replaced. Go on?";
    return "Lines " + std::to_string(plan.firstLine) + " to " + std::to_string(plan.lastLine) +
           " will be replaced. Go on?";
}

std::string hexRunProblem(const LineTable& table, int firstLine, const std::vector<Byte>& run)
{
    std::vector<MidiMessage> messages;
    std::size_t offset = 0;
    const MidiResult framed = frameMidiMessages(run.data(), run.size(), messages, offset);
    if (framed == MidiError::NoError)
        return {};
    std::string where;
    if (const std::optional<HexRunPlace> place = hexRunPlace(table, firstLine, offset))
        where = "Line " + std::to_string(place->line) + ", column " +
                std::to_string(place->column) + ": ";
    return where + framingProblem(framed, run.at(offset));
}

std::vector<LineTelegram> everyLineTelegrams(const LineTable& table)
{
    std::vector<LineTelegram> telegrams;
    for (int n = 1; n <= MaxLines; ++n) {
        const TextLine& line = table.line(n);
        if (!line.isHex()) {
            if (!line.isBlank())
                telegrams.push_back({n, n, false, [&] {
                                         const TextTelegram t = BuildTextTelegram(line);
                                         return std::vector<Byte>(t.begin(), t.end());
                                     }()});
            continue;
        }
        int last = n;
        while (last < MaxLines && table.line(last + 1).isHex())
            ++last;
        std::vector<Byte> run = BuildHexTelegram(table, n);
        if (!run.empty())
            telegrams.push_back({n, last, true, std::move(run)});
        n = last;
    }
    return telegrams;
}

std::string numberedSysExName(const std::string& fileName, std::size_t index, std::size_t count)
{
    std::string stem = fileName;
    std::string extension = ".syx";
    const std::size_t nameStart = fileName.find_last_of("/\\") + 1; // npos + 1 is 0
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && dot > nameStart) {
        std::string given = fileName.substr(dot);
        std::string lower = given;
        for (char& c : lower)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == ".syx") {
            stem = fileName.substr(0, dot);
            extension = given;
        }
    }
    std::string number = std::to_string(index);
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    if (number.size() < width)
        number.insert(0, width - number.size(), '0');
    return stem + "-" + number + extension;
}

} // namespace korvan
