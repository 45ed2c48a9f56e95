#pragma once

#include "lines/LineTable.h"
#include "lines/TextLine.h"

#include <optional>
#include <vector>

namespace korvan {

class EntryView;

enum class StoreMode { Ordinary, Toggle };

// The line table, the active line and the known line count, and the
// operations that the entry controls run on them. Reaches the window only
// through EntryView.
class LineEditor {
public:
    explicit LineEditor(EntryView& view) : m_view(view) {}

    const LineTable& lineTable() const { return m_table; }
    LineTable& lineTable() { return m_table; }
    int CurrentLine() const { return m_currentLine; }
    // Raises RangeError outside 1..100.
    void setCurrentLine(int number);
    int LineCount() const { return m_lineCount; }
    // Raises RangeError outside 0..100.
    void setLineCount(int count);

    void ClearLines();
    TextLine StoreLine(bool hex, StoreMode mode = StoreMode::Ordinary);
    // The line that StoreLine(hexState()) would store now, without storing it.
    TextLine pendingLine() const;
    void ShowLine(int number);
    void ApplyHexView();
    void ToggleHex();

    // Handlers bound to the window's events.
    void JustifyLbl();
    void VorigeZeile();
    void NaechsteZeile();
    void UpdateZeilenZaehler();
    void MarkLblZeile();

    // The table side of loading a line file: clears the table, takes the
    // lines (at most 100, each already 72 columns) as lines 1 upward, sets
    // LineCount to their number and makes the last of them active (line 1
    // when there are none), or `activeLine` when it is given.
    void loadLines(const std::vector<TextLine>& lines, std::optional<int> activeLine = {});
    // The number of the last line that is not blank, 0 if all are.
    int lastNonBlankLine() const;

private:
    EntryView& m_view;
    LineTable m_table;
    int m_currentLine = 1;
    int m_lineCount = 0;
    // True while ShowLine writes the Hex state, so a ToggleHex knows it runs nested.
    bool m_showingLine = false;
};

} // namespace korvan
