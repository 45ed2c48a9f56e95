/*
 * Converts between fixed 72-column lines and the texts of the edit fields. PadTo brings each text
 * to its exact width on the way in; FieldText cuts out a column range and drops its trailing
 * blanks on the way out. The two Compose functions and SpreadToViews build on these.
 */
#include "lines/TextLine.h"

#include "lines/RangeError.h"

#include <algorithm>

namespace korvan {

TextLine::TextLine()
{
    m_columns.fill(' ');
}

TextLine TextLine::fromText(std::string_view text)
{
    TextLine line;
    const std::string padded = PadTo(text, LineWidth);
    std::copy(padded.begin(), padded.end(), line.m_columns.begin());
    return line;
}

char TextLine::at(int column) const
{
    if (column < 1 || column > LineWidth)
        throw RangeError();
    return m_columns[column - 1];
}

void TextLine::set(int column, char c)
{
    if (column < 1 || column > LineWidth)
        throw RangeError();
    m_columns[column - 1] = c;
}

bool TextLine::isBlank() const
{
    return std::all_of(m_columns.begin(), m_columns.end(), [](char c) { return c == ' '; });
}

std::string PadTo(std::string_view text, int length)
{
    if (length < 0)
        throw RangeError();
    std::string result(text.substr(0, static_cast<std::size_t>(length)));
    result.resize(static_cast<std::size_t>(length), ' ');
    return result;
}

std::string FieldText(const TextLine& line, int firstColumn, int width)
{
    // The last column is firstColumn + width - 1: start 63 with width 7 ends at 69, while width 11
    // would end at 73 and throw.
    if (width < 1 || firstColumn < 1 || firstColumn + width - 1 > LineWidth)
        throw RangeError();
    std::string_view range = line.text().substr(static_cast<std::size_t>(firstColumn - 1),
                                                static_cast<std::size_t>(width));
    while (!range.empty() && range.back() == ' ')
        range.remove_suffix(1);
    return std::string(range);
}

TextLine ComposeFromTextView(const std::array<std::string, LabelCount>& labels,
                             std::string_view tag)
{
    std::string composed;
    composed.reserve(LineWidth);
    for (int i = 0; i < LabelCount; ++i)
        composed += PadTo(labels[static_cast<std::size_t>(i)],
                          LabelFields[static_cast<std::size_t>(i)].width);
    // The label widths add up to 69, so these blanks take columns 70 and 71 and the tag lands in
    // column 72.
    composed += "  ";
    composed += PadTo(tag, 1);
    return TextLine::fromText(composed);
}

TextLine ComposeFromHexView(std::string_view hex)
{
    // A text shorter than 72 characters leaves the tag column blank, so the tag has to be set
    // separately.
    return TextLine::fromText(hex);
}

ViewTexts SpreadToViews(const TextLine& line)
{
    ViewTexts views;
    for (int i = 0; i < LabelCount; ++i) {
        const FieldRange& field = LabelFields[static_cast<std::size_t>(i)];
        views.labels[static_cast<std::size_t>(i)] = FieldText(line, field.firstColumn, field.width);
    }
    views.tag = FieldText(line, TagColumn, 1);
    // Ends at column 68, so the last column of the tenth label, 69, is not part of this text.
    views.hex = FieldText(line, 1, HexFieldWidth);
    return views;
}

} // namespace korvan
