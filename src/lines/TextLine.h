#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvan {

// Strings in the core are bytes in the Windows-1252 code page, held in
// std::string; conversion to QString happens only at the edit fields.

inline constexpr int LineWidth = 72;
inline constexpr char HexTag = '$';
inline constexpr int TagColumn = 72;
inline constexpr int HexFieldWidth = 68;
inline constexpr int LabelCount = 10;

// First column and width of each of the ten label fields Lbl1..Lbl10.
struct FieldRange {
    int firstColumn;
    int width;
};
inline constexpr std::array<FieldRange, LabelCount> LabelFields{
    {{1, 7}, {8, 7}, {15, 7}, {22, 7}, {29, 6}, {35, 7}, {42, 7}, {49, 7}, {56, 7}, {63, 7}}};

// One line record: exactly 72 single-byte characters, columns 1 to 72.
class TextLine {
public:
    TextLine(); // 72 blanks
    // Cut or blank-filled to 72 characters.
    static TextLine fromText(std::string_view text);

    // Column access, 1-based; raises RangeError outside 1..72.
    char at(int column) const;
    void set(int column, char c);

    std::string_view text() const { return {m_columns.data(), m_columns.size()}; }
    std::string toString() const { return std::string(text()); }

    bool isHex() const { return m_columns[TagColumn - 1] == HexTag; }
    // All 72 columns, the tag included, are blanks.
    bool isBlank() const;
    void setTag(bool hex) { m_columns[TagColumn - 1] = hex ? HexTag : ' '; }

    friend bool operator==(const TextLine&, const TextLine&) = default;

private:
    std::array<char, LineWidth> m_columns;
};

// Exactly `length` characters: the text cut, unchanged, or blank-filled.
std::string PadTo(std::string_view text, int length);

// `width` columns of the line from `firstColumn` on, without trailing blanks
// (code 32 only). Raises RangeError when the range leaves the 72 columns.
std::string FieldText(const TextLine& line, int firstColumn, int width);

// The texts of the edit fields: Lbl1..Lbl10, Lbl11 (the tag cell) and LblHex.
struct ViewTexts {
    std::array<std::string, LabelCount> labels;
    std::string tag;
    std::string hex;
};

// The ten label texts each padded to its width, two blanks, then Lbl11 padded to 1.
TextLine ComposeFromTextView(const std::array<std::string, LabelCount>& labels,
                             std::string_view tag);
// The hex field's text padded to 72.
TextLine ComposeFromHexView(std::string_view hex);
// What every field shows for the line; both views are always filled.
ViewTexts SpreadToViews(const TextLine& line);

} // namespace korvan
