/*
 * Turns a line file into a list of placed findings, and formats those findings and a closing
 * summary as text. The entry points obtain the loaded lines together with a survey of what the
 * load left out, and checkRead hands both to one Checker that gathers the findings. The survey
 * covers what the loaded lines can no longer show, the line checks look at one line at a time, and
 * the run checks join consecutive hex lines as a send does. Findings are added out of order and
 * sorted by place at the end. After a read failure none of these checks run, so a caller has to
 * look at readError before taking an empty list as a good result.
 */
#include "tool/LineFileCheck.h"

#include "linefile/LineFile.h"
#include "lines/LineEditor.h"
#include "midi/MidiMessages.h"
#include "telegram/Telegram.h"
#include "tool/StandardOutput.h"

#include <algorithm>
#include <cstdio>

namespace korvan {

// The figures here (1024, 100, columns 68 to 72) are literal text, while the checks below take
// theirs from constants. A change to a constant has to be repeated here by hand, and in those
// messages that spell the number out.
const char* const CheckHelp =
    "usage: korvan-tool check FILE\n"
    "\n"
    "Reads the line file FILE as the editor's load does and reports, one line\n"
    "each, what a load, a store or a send would skip, drop or refuse:\n"
    "  FILE:LINE:COLUMN: error|warning|note: message\n"
    "then a summary line. Lines and columns count from 1; a hex run is judged\n"
    "as it is sent from its first line. Control characters and bytes that are\n"
    "not UTF-8 in FILE's name are shown as \\xNN.\n"
    "\n"
    "Errors (sending fails or the port refuses the bytes):\n"
    "  over capacity      a hex run holds more than 1024 bytes; reported at the\n"
    "                     1025th. Sending it fails with a range error.\n"
    "  no complete message\n"
    "                     the bytes of a hex run form no complete MIDI\n"
    "                     message there: a data byte without status,\n"
    "                     an F7 without F0, an unterminated SysEx, a\n"
    "                     message cut short. The MIDI port refuses the\n"
    "                     whole run.\n"
    "Warnings (a load, store or send drops or skips something silently):\n"
    "  lone hex digit     a hex digit whose neighbour is not one; the hex scan\n"
    "                     takes only pairs and skips it.\n"
    "  skipped characters anything else in a hex line that forms no pair and\n"
    "                     is not a blank; the hex scan skips it.\n"
    "  not a hex digit    one of : ; < = > ? @ in a pair: the hex scan takes\n"
    "                     it as a digit (3 to 9), so the pair gives a byte.\n"
    "  column 69          the second digit of a pair that starts in column 68\n"
    "                     counts only while the line follows the line sent; a\n"
    "                     store of the line itself blanks column 69.\n"
    "  columns 70 to 72   characters there are never sent; a store drops them.\n"
    "                     In a text line, a tag in column 72 other than blank\n"
    "                     or $ is taken as blank and a store blanks it.\n"
    "  empty hex run      a hex run without any pair; sending it sends nothing.\n"
    "  past line 100      a load reads 100 lines and ignores the rest.\n"
    "  0x1A               ends the file for a load; what follows is ignored.\n"
    "  LF without CR      only CR ends a line; a lone LF is a character of the\n"
    "                     line. A file without any CR loads as a single line.\n"
    "  past column 72     a load cuts every line to 72 columns: anything after\n"
    "                     them but blanks and the line number \"/  (k)\" that a\n"
    "                     save writes is dropped.\n"
    "  byte-order mark    a UTF-8 byte-order mark at the start stays in line 1 as\n"
    "                     three characters and moves the rest of it on.\n"
    "Notes:\n"
    "  no F0 first        a hex run that does not start with F0 is sent as\n"
    "                     ordinary MIDI messages, not as a SysEx.\n"
    "  $ past column 72   a '$' in what a load drops, where the hex tag was\n"
    "                     probably meant: the line loads as a text line.\n"
    "\n"
    "Exit status: 0 no errors or warnings (notes alone do not count), 1 errors\n"
    "or warnings found, 2 FILE cannot be read.\n";

namespace {

constexpr Byte SysExStart = 0xF0;
constexpr int StoredHexColumns = HexFieldWidth; // a store keeps columns 1..68
// Columns count from 1, so this value is also the 0-based index of column 70. checkTextLine uses
// it that way, and reportSkipped uses it as the last column the hex scan reads.
constexpr int LastLabelColumn = 69;

bool isPrintable(char c)
{
    // Holds whether char is signed or not: a byte from 0x80 up is either negative and fails the
    // first test, or above 0x7E and fails the second.
    return c >= 0x20 && c <= 0x7E;
}

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// The characters in single quotes, bytes outside printable ASCII as \xNN.
std::string quoted(std::string_view chars)
{
    std::string out = "'";
    for (char c : chars) {
        // The quote and the backslash are escaped too, so a backslash typed in the file cannot be
        // mistaken for the start of a \xNN that stands for a raw byte.
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += c;
        } else if (isPrintable(c)) {
            out += c;
        } else {
            char text[8];
            // Without the cast a negative char would be widened with its sign, and the byte EF
            // would print as FFFFFFEF, cut to fit the buffer, instead of \xEF.
            std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
            out += text;
        }
    }
    return out + "'";
}

// Stricter than the hex scan, which also takes the characters between '9' and 'A' as digits.
// checkHexLine uses the difference to find pairs that give a byte nobody wrote as hex.
bool isTrueHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// One byte of a hex run and where its pair stands.
struct RunByte {
    Byte value;
    int line;
    int column;
};

// Collects findings about one set of loaded lines. The checks only append and do not depend on
// each other, so their order matters only for findings that share a place.
class Checker {
public:
    // Keeps a reference, not a copy: the lines must outlive the checker and stay unchanged while
    // it works.
    explicit Checker(const std::vector<TextLine>& lines) : m_lines(lines) {}

    // Moves the list out, so it belongs after the last check; what the checker holds afterwards is
    // no longer the full result.
    std::vector<Finding> take() { return std::move(m_findings); }

    // Takes any line number, also 0 or one past the loaded lines, and answers false for those. The
    // survey counts in 64 bits, hence the comparison before the cast to an index.
    bool isHex(std::int64_t line) const
    {
        return line >= 1 && line <= static_cast<std::int64_t>(m_lines.size()) &&
               m_lines[static_cast<std::size_t>(line) - 1].isHex();
    }

    void add(std::int64_t line, std::int64_t column, Severity severity, std::string message)
    {
        m_findings.push_back({line, column, severity, std::move(message)});
    }

    void checkLines()
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            if (m_lines[i].isHex())
                checkHexLine(number, m_lines[i]);
            else
                checkTextLine(number, m_lines[i]);
        }
    }

    void checkRuns()
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].isHex() && (i == 0 || !m_lines[i - 1].isHex()))
                checkRun(static_cast<int>(i) + 1);
        }
    }

private:
    void checkTextLine(int number, const TextLine& line)
    {
        const std::string_view text = line.text();
        // Index 69 with length 2 covers columns 70 and 71. The call needs a text of at least 69
        // characters, since substr throws when the start lies past the end.
        const std::string_view spare = text.substr(LastLabelColumn, 2);
        if (spare.find_first_not_of(' ') != std::string_view::npos) {
            // Back from an index within the two characters to a column: for " x" the index is 1,
            // giving 69 + 1 + 1 = column 71.
            const int first = LastLabelColumn + 1 + static_cast<int>(spare.find_first_not_of(' '));
            add(number, first, Severity::Warning,
                quoted(spare) + " in columns 70 to 71 lies outside the label fields: "
                                "a store drops it");
        }
        // Lines that count as hex go to checkHexLine instead, so a tag found here that is not
        // blank did not make its line a hex line.
        const char tag = line.at(TagColumn);
        if (tag != ' ')
            add(number, TagColumn, Severity::Warning,
                "tag " + quoted({&tag, 1}) +
                    " in column 72 is neither blank nor '$': the line counts as a text "
                    "line and a store blanks the tag");
    }

    // Works in two passes: the first marks the columns that the hex scan pairs up and judges those
    // pairs, the second reports whatever is left unmarked and not blank.
    void checkHexLine(int number, const TextLine& line)
    {
        // One element more than the line has columns, so a column counted from 1 is the index
        // itself and element 0 stays unused.
        std::array<bool, LineWidth + 1> inPair{};
        forEachHexPair(line, [&](int column, Byte value) {
            inPair[column] = inPair[column + 1] = true;
            const char first = line.at(column);
            const char second = line.at(column + 1);
            // In "1:" the scan takes ':' as 3 and the pair gives 0x13. The loop stops at the first
            // such character, so "::" gives one finding, not two.
            for (char digit : {first, second}) {
                if (!isTrueHexDigit(digit)) {
                    add(number, column, Severity::Warning,
                        quoted(std::string{first, second}) + " gives the byte " + hexByte(value) +
                            ": " + quoted({&digit, 1}) +
                            " is not a hex digit, but the hex scan takes it as one");
                    break;
                }
            }
            // True only for a pair that starts in column 68, as 69 > 68; one starting in column 67
            // ends within the stored columns. The finding is placed on the second digit, the one a
            // store loses.
            if (column + 1 > StoredHexColumns)
                add(number, column + 1, Severity::Warning,
                    "the pair in columns 68 to 69 counts only while this line follows "
                    "the line sent: a store of this line blanks column 69");
        });
        // Runs of skipped characters, each reported once at its start.
        int column = 1;
        // Stops before the tag column, so the tag itself is not reported as a skipped character.
        while (column < TagColumn) {
            if (inPair[column] || line.at(column) == ' ') {
                ++column;
                continue;
            }
            // For "F0 1 XY" columns 1 and 2 are paired, so runs start at 4 ("1") and 6 ("XY"). The
            // inner loop moves on at least one column, because its condition has just been found
            // true, and so the outer loop ends.
            const int first = column;
            while (column < TagColumn && !inPair[column] && line.at(column) != ' ')
                ++column;
            reportSkipped(number, first, line.text().substr(first - 1, column - first));
        }
    }

    void reportSkipped(int number, int first, std::string_view chars)
    {
        std::string message;
        if (first > LastLabelColumn)
            message = quoted(chars) + " in columns 70 to 71 lies past the hex field: the hex "
                                      "scan never reads it and a store drops it";
        else if (chars.size() == 1 && isTrueHexDigit(chars[0]))
            message = "lone hex digit " + quoted(chars) +
                      " is skipped: the hex scan takes digits only in pairs";
        else
            message = quoted(chars) + " forms no hex pair and is skipped";
        add(number, first, Severity::Warning, std::move(message));
    }

    // Gathers the bytes of a run with the place of each, so that a fault found by position in the
    // joined bytes can be traced back to a line and column. Pairs are scanned line by line: a
    // digit at the end of one line does not pair with the first of the next.
    std::vector<RunByte> runBytes(int firstLine) const
    {
        std::vector<RunByte> bytes;
        for (int n = firstLine; n <= static_cast<int>(m_lines.size()); ++n) {
            const TextLine& line = m_lines[static_cast<std::size_t>(n) - 1];
            // The first line is taken without a test of its tag; after it, the first text line
            // ends the run.
            if (n > firstLine && !line.isHex())
                break;
            forEachHexPair(line, [&](int column, Byte value) {
                bytes.push_back({value, n, column});
            });
        }
        return bytes;
    }

    // The steps are ordered: an empty run has to return before front() is used, and a run over
    // capacity is not examined for framing, since sending it fails before that matters.
    void checkRun(int firstLine)
    {
        const std::vector<RunByte> bytes = runBytes(firstLine);
        const std::string run = "the hex run from line " + std::to_string(firstLine);
        if (bytes.empty()) {
            add(firstLine, 1, Severity::Warning,
                run + " holds no hex pair: sending it sends nothing");
            return;
        }
        if (bytes.front().value != SysExStart)
            add(bytes.front().line, bytes.front().column, Severity::Note,
                run + " starts with " + hexByte(bytes.front().value) +
                    ", not F0: it is sent as ordinary MIDI messages, not as a SysEx");
        if (bytes.size() > TelegramCapacity) {
            // Indexes count from 0, so with a capacity of 1024 this is the 1025th byte, the first
            // that does not fit. The test above makes sure that it exists.
            const RunByte& over = bytes[TelegramCapacity];
            add(over.line, over.column, Severity::Error,
                "byte " + std::to_string(TelegramCapacity + 1) + " of " + run + ", which holds " +
                    std::to_string(bytes.size()) + ": a telegram takes " +
                    std::to_string(TelegramCapacity) + ", so sending the run fails");
            return;
        }
        checkFraming(bytes);
    }

    // Needs at least one byte, which checkRun ensures. Only the first framing fault of a run is
    // reported, at the byte where framing stopped.
    void checkFraming(const std::vector<RunByte>& bytes)
    {
        std::vector<Byte> values;
        values.reserve(bytes.size());
        for (const RunByte& b : bytes)
            values.push_back(b.value);
        std::vector<MidiMessage> messages;
        std::size_t offset = 0;
        const MidiResult result = frameMidiMessages(values.data(), values.size(), messages, offset);
        if (result == MidiError::NoError)
            return;
        // The offset is held to the last byte, so that one pointing at the end of the data still
        // names a real place. On an empty list size() - 1 would wrap around.
        const RunByte& at = bytes[std::min(offset, bytes.size() - 1)];
        add(at.line, at.column, Severity::Error,
            framingProblem(result, at.value) + ": the MIDI port refuses the whole run");
    }

    // The value is the byte at the reported place. From 0x80 up it is a status byte and can name
    // the message; below that it is data under an earlier status.
    static std::string framingProblem(MidiResult result, Byte value)
    {
        switch (result) {
        case MidiError::DataWithoutStatus:
            return "data byte " + hexByte(value) + " has no status byte before it";
        case MidiError::StrayEndOfExclusive:
            return "F7 ends a SysEx that no F0 began";
        case MidiError::UnterminatedExclusive:
            return "the SysEx begun here is not ended by an F7";
        case MidiError::IncompleteMessage:
            // A message under running status starts with a data byte.
            return value >= 0x80 ? "the message " + hexByte(value) + " lacks data bytes"
                                 : "the running-status message from here lacks data bytes";
        default:
            return "the bytes here form no complete MIDI message";
        }
    }

    const std::vector<TextLine>& m_lines;
    std::vector<Finding> m_findings;
};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The load keeps a byte-order mark as three characters of line 1, which
// push the rest of it three columns on.
void checkByteOrderMark(const std::vector<TextLine>& lines, Checker& checker)
{
    if (lines.empty() || !lines.front().text().starts_with(ByteOrderMark))
        return;
    checker.add(1, 1, Severity::Warning,
                "the file starts with a UTF-8 byte-order mark (EF BB BF): a load keeps its "
                "three bytes as the first characters of line 1, which moves the rest of the "
                "line three columns on");
}

// What a save writes past column 72: "/  (k)", the line number.
bool isLineNumberSuffix(std::string_view part)
{
    while (!part.empty() && part.back() == ' ')
        part.remove_suffix(1);
    constexpr std::string_view Opening = "/  (";
    if (!part.starts_with(Opening) || !part.ends_with(')'))
        return false;
    // The opening ends in '(' and the part in ')', so the part has at least five characters and
    // the length cannot wrap below zero. "/  ()" gives an empty number and is refused; the number
    // is not compared with the real line.
    const std::string_view number = part.substr(Opening.size(), part.size() - Opening.size() - 1);
    return !number.empty() && number.size() <= 3 &&
           number.find_first_not_of("0123456789") == std::string_view::npos;
}

// Characters past column 72 that a load cuts off, other than blanks and the
// line-number suffix of a save.
void checkDroppedPart(const LineFileSurvey::DroppedPart& part, Checker& checker)
{
    // The start may hold less than the full length. Then blanks or a suffix in it prove nothing
    // about the rest, and the part is reported anyway.
    const bool whole = part.length == static_cast<std::int64_t>(part.start.size());
    if (whole &&
        (part.start.find_first_not_of(' ') == std::string::npos || isLineNumberSuffix(part.start)))
        return;
    constexpr std::size_t Shown = 20;
    constexpr std::int64_t First = LineWidth + 1;
    // With 72 columns and 5 characters dropped the last is column 77. A single dropped character
    // gives 73, which equals First and selects the singular wording.
    const std::int64_t last = LineWidth + part.length;
    const std::string shown = quoted(std::string_view(part.start).substr(0, Shown)) +
                              (part.length > static_cast<std::int64_t>(Shown) ? "..." : "");
    checker.add(
        part.line, First, Severity::Warning,
        shown + (last == First ? " in column 73" : " in columns 73 to " + std::to_string(last)) +
            " lies past the line's 72 columns: a load drops it");
    // A line that already counts as hex has its tag, so a later '$' means nothing there. Only the
    // first '$' within the kept start is looked for: at index 2 it is reported in column 75.
    if (!checker.isHex(part.line)) {
        const std::size_t dollar = part.start.find('$');
        if (dollar != std::string::npos)
            checker.add(part.line, First + static_cast<std::int64_t>(dollar), Severity::Note,
                        "the '$' in column " + std::to_string(First + dollar) +
                            " was probably meant as the hex tag, which counts only in column "
                            "72: the line loads as a text line");
    }
}

void checkSurvey(const LineFileSurvey& survey, Checker& checker)
{
    for (const FilePlace& lf : survey.bareLineFeeds) {
        checker.add(lf.line, lf.column, Severity::Warning,
                    survey.hasCR ? "LF without a CR before it does not end the line: a "
                                   "load reads on into the same line"
                                 : "the file has no CR: an LF alone does not end a line, so a "
                                   "load reads the whole file as one line");
    }
    if (survey.linesIgnored > 0) {
        const std::int64_t last = MaxLines + survey.linesIgnored;
        checker.add(MaxLines + 1, 1, Severity::Warning,
                    (survey.linesIgnored == 1 ? "line 101 lies"
                                              : "lines 101 to " + std::to_string(last) + " lie") +
                        " past the 100th: a load ignores them");
    }
    if (survey.endMark)
        checker.add(survey.endMark->line, survey.endMark->column, Severity::Warning,
                    "0x1A ends the file here: a load ignores everything after it");
    for (const LineFileSurvey::DroppedPart& part : survey.droppedParts)
        checkDroppedPart(part, checker);
}

const char* severityWord(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        break;
    }
    return "note";
}

// Only exactly 1 takes the singular, so zero gives "0 errors".
std::string counted(std::size_t count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

namespace {

LineFileCheck checkRead(const LineFileReadResult& file, const LineFileSurvey& survey)
{
    LineFileCheck check;
    // A failure to open takes precedence over one while reading. In either case the findings stay
    // empty, even if some lines had been read.
    check.readError = file.openError != 0 ? file.openError : file.readError;
    if (check.readError != 0)
        return check;

    Checker checker(file.lines);
    checkByteOrderMark(file.lines, checker);
    checkSurvey(survey, checker);
    checker.checkLines();
    checker.checkRuns();
    check.findings = checker.take();
    // A save cut off part-way: the lines may be of two files.
    if (!file.damagedKeptCopy.empty())
        check.findings.push_back(
            {1, 1, Severity::Error,
             damagedFileText(printableName(file.damagedKeptCopy), file.interruptedAt)});
    // The sort has to be stable: findings at the same place keep the order in which they were
    // added, and severity plays no part. So at 1:1 the byte-order mark comes before a line's own
    // findings, and the damaged-save error, added last, follows both.
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return check;
}

} // namespace

LineFileCheck checkLineFile(const std::string& path)
{
    // A file that is really named "-" has to be given with a directory, as "./-".
    if (path == "-")
        return checkLineStream(stdin);
    LineFileSurvey survey;
    // This call also fills the survey, so it has to come before checkRead, which expects both to
    // describe the same read.
    const LineFileReadResult file = surveyLineFile(path, survey);
    return checkRead(file, survey);
}

LineFileCheck checkLineStream(std::FILE* stream)
{
    LineFileSurvey survey;
    const LineFileReadResult file = surveyLineStream(stream, survey);
    return checkRead(file, survey);
}

std::string formatFinding(const std::string& file, const Finding& finding)
{
    // The name goes through printableName, so that a line break or other control character in it
    // cannot split the finding over several lines.
    return printableName(file) + ":" + std::to_string(finding.line) + ":" +
           std::to_string(finding.column) + ": " + severityWord(finding.severity) + ": " +
           finding.message;
}

std::string formatSummary(const std::string& file, const std::vector<Finding>& findings)
{
    // Each call walks the whole list for one severity. All three counts are printed, zeros
    // included, so the summary keeps the same shape for every file.
    const auto count = [&findings](Severity severity) {
        return static_cast<std::size_t>(
            std::count_if(findings.begin(), findings.end(),
                          [severity](const Finding& f) { return f.severity == severity; }));
    };
    return printableName(file) + ": " + counted(count(Severity::Error), "error") + ", " +
           counted(count(Severity::Warning), "warning") + ", " +
           counted(count(Severity::Note), "note");
}

} // namespace korvan
