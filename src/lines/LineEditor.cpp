#include "lines/LineEditor.h"

#include "lines/EntryView.h"
#include "lines/LineNumber.h"
#include "lines/RangeError.h"

#include <array>

namespace korvan {

namespace {

// Sets a flag for the length of a scope and puts the old value back, also
// when the scope is left by an exception.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// The controls that the two views show and hide, in the order they are set,
// with their state in the text view; the hex view is the opposite.
struct ViewControl {
    Control control;
    bool shownInTextView;
};
constexpr ViewControl ViewControls[] = {
    {Control::Image_Text, true}, {Control::Lbl1, true},    {Control::Lbl9, true},
    {Control::Lbl10, true},      {Control::LblHex, false}, {Control::Panel3, false},
};

} // namespace

void LineEditor::setCurrentLine(int number)
{
    if (number < 1 || number > MaxLines)
        throw RangeError();
    m_currentLine = number;
}

void LineEditor::setLineCount(int count)
{
    if (count < 0 || count > MaxLines)
        throw RangeError();
    m_lineCount = count;
}

void LineEditor::ClearLines()
{
    for (int n = 1; n <= MaxLines; ++n)
        m_table.setLine(n, TextLine());
    m_currentLine = 1;
    ShowLine(m_currentLine);
}

namespace {

TextLine composeFromView(const EntryView& view, bool hex)
{
    if (hex)
        return ComposeFromHexView(view.text(Control::LblHex));
    std::array<std::string, LabelCount> labels;
    for (int i = 0; i < LabelCount; ++i)
        labels[static_cast<std::size_t>(i)] = view.text(labelControl(i));
    return ComposeFromTextView(labels, view.text(Control::Lbl11));
}

} // namespace

TextLine LineEditor::pendingLine() const
{
    const bool hex = m_view.hexState();
    TextLine line = composeFromView(m_view, hex);
    line.setTag(hex);
    return line;
}

TextLine LineEditor::StoreLine(bool hex, StoreMode mode)
{
    TextLine line = composeFromView(m_view, hex);
    if (mode == StoreMode::Ordinary)
        line.setTag(hex);
    m_table.setLine(m_currentLine, line);
    if (mode == StoreMode::Ordinary)
        ShowLine(m_currentLine);
    return line;
}

void LineEditor::ShowLine(int number)
{
    m_view.setText(Control::LblZeile, std::to_string(number));
    const TextLine& line = m_table.line(number);
    const ViewTexts views = SpreadToViews(line);
    for (int i = 0; i < LabelCount; ++i)
        m_view.setText(labelControl(i), views.labels[static_cast<std::size_t>(i)]);
    m_view.setText(Control::Lbl11, views.tag);
    m_view.setText(Control::LblHex, views.hex);
    {
        // A change of state runs ToggleHex right here, nested in this show.
        FlagScope showing(m_showingLine, true);
        m_view.setHexState(line.isHex());
    }
    ApplyHexView();
}

void LineEditor::ApplyHexView()
{
    const bool hex = m_view.hexState();
    for (const ViewControl& c : ViewControls)
        m_view.setShown(c.control, c.shownInTextView != hex);
}

void LineEditor::ToggleHex()
{
    const bool hex = m_view.hexState();
    const bool nestedInShow = m_showingLine;
    const char column69 = m_table.line(m_currentLine).at(69);

    TextLine line = StoreLine(!hex, StoreMode::Toggle);
    // A text line shown while the hex view was in use comes back through the
    // hex field, which does not reach column 69: keep that column, so that
    // moving between lines never loses a character.
    if (nestedInShow && !hex)
        line.set(69, column69);
    line.setTag(hex);
    m_table.setLine(m_currentLine, line);
    ShowLine(m_currentLine);
}

void LineEditor::JustifyLbl()
{
    StoreLine(m_view.hexState(), StoreMode::Ordinary);
}

void LineEditor::VorigeZeile()
{
    if (m_currentLine <= 1)
        return;
    JustifyLbl();
    --m_currentLine;
    ShowLine(m_currentLine);
}

void LineEditor::NaechsteZeile()
{
    if (m_currentLine >= MaxLines)
        return;
    JustifyLbl();
    ++m_currentLine;
    ShowLine(m_currentLine);
}

void LineEditor::UpdateZeilenZaehler()
{
    int target = parseLineNumber(m_view.text(Control::LblZeile)).value_or(m_currentLine);
    JustifyLbl();
    if (target > m_lineCount)
        target = m_lineCount;
    if (target < 1)
        target = 1;
    m_currentLine = target;
    ShowLine(m_currentLine);
}

void LineEditor::MarkLblZeile()
{
    m_view.selectAllLineNumber();
}

void LineEditor::loadLines(const std::vector<TextLine>& lines, std::optional<int> activeLine)
{
    if (lines.size() > static_cast<std::size_t>(MaxLines) ||
        (activeLine && (*activeLine < 1 || *activeLine > MaxLines)))
        throw RangeError();
    m_lineCount = 0;
    ClearLines();
    for (const TextLine& line : lines)
        m_table.setLine(++m_lineCount, line);
    // An empty file leaves line 1 active: there is no line 0.
    m_currentLine = activeLine.value_or(m_lineCount > 0 ? m_lineCount : 1);
    ShowLine(m_currentLine);
}

int LineEditor::lastNonBlankLine() const
{
    int k = MaxLines;
    while (k >= 1 && m_table.line(k).isBlank())
        --k;
    return k;
}

} // namespace korvan
