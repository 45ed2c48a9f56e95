// Sequences of what a user does in the editor, run on the window-less view:
// typing into any field, leaving a field, clicking Hex, stepping, typing a
// line number, clearing, loading, saving and sending. After every step:
// every line has 72 columns, CurrentLine is 1..100, LineCount 0..100, the
// Hex state agrees with column 72 of the active line and the fields show
// that line; and a line composed from the fields spreads back to fields
// that compose the same line.
#include "lines/LineEditor.h"
#include "lines/LineTable.h"
#include "lines/MemoryEntryView.h"
#include "lines/RangeError.h"
#include "lines/TextLine.h"
#include "send/SendTelegram.h"
#include "telegram/Telegram.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace korvan;

namespace {

// Reads the fuzzer's bytes as a stream of small decisions.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string text(std::size_t maxLength)
    {
        const std::size_t length = byte() % (maxLength + 1);
        std::string s;
        for (std::size_t i = 0; i < length && !empty(); ++i)
            s.push_back(static_cast<char>(byte()));
        return s;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

constexpr Control TypedFields[] = {
    Control::Lbl1,  Control::Lbl2,   Control::Lbl3,     Control::Lbl4, Control::Lbl5,
    Control::Lbl6,  Control::Lbl7,   Control::Lbl8,     Control::Lbl9, Control::Lbl10,
    Control::Lbl11, Control::LblHex, Control::LblZeile,
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

TextLine composeFrom(const ViewTexts& v, bool hex)
{
    TextLine line = hex ? ComposeFromHexView(v.hex) : ComposeFromTextView(v.labels, v.tag);
    line.setTag(hex);
    return line;
}

// Composed from any texts that the fields take (each within its entry
// limit), spread to the fields and composed again: the same line.
void checkRoundTrip(Input& in)
{
    std::array<std::string, LabelCount> labels;
    for (int i = 0; i < LabelCount; ++i)
        labels[static_cast<std::size_t>(i)] =
            in.text(static_cast<std::size_t>(LabelFields[static_cast<std::size_t>(i)].width));
    const bool hex = in.byte() & 1;
    ViewTexts typed{labels, in.text(1), in.text(HexFieldWidth)};
    const TextLine composed = composeFrom(typed, hex);
    require(composeFrom(SpreadToViews(composed), hex) == composed);
}

void checkInvariants(const LineEditor& editor, const MemoryEntryView& view)
{
    require(editor.CurrentLine() >= 1 && editor.CurrentLine() <= MaxLines);
    require(editor.LineCount() >= 0 && editor.LineCount() <= MaxLines);
    for (int n = 1; n <= MaxLines; ++n)
        require(editor.lineTable().line(n).text().size() == static_cast<std::size_t>(LineWidth));
    const TextLine& active = editor.lineTable().line(editor.CurrentLine());
    require(view.hexState() == active.isHex());
    require(view.isShown(Control::LblHex) == active.isHex());
    require(view.isShown(Control::Lbl1) == !active.isHex());
}

// The fields show the active line, as they do after every command that
// ends in ShowLine.
void checkShown(const LineEditor& editor, const MemoryEntryView& view)
{
    const TextLine& active = editor.lineTable().line(editor.CurrentLine());
    const ViewTexts shown = SpreadToViews(active);
    for (int i = 0; i < LabelCount; ++i)
        require(view.text(labelControl(i)) == shown.labels[static_cast<std::size_t>(i)]);
    require(view.text(Control::LblHex) == shown.hex);
    require(view.text(Control::LblZeile) == std::to_string(editor.CurrentLine()));
}

std::vector<TextLine> linesFrom(Input& in)
{
    std::vector<TextLine> lines(in.byte() % (MaxLines + 1));
    for (TextLine& line : lines)
        line = TextLine::fromText(in.text(LineWidth + 8));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    MemoryEntryView view;
    LineEditor editor(view);
    view.attach(&editor);
    editor.ClearLines();

    for (int step = 0; step < 200 && !in.empty(); ++step) {
        bool shows = true; // the command ends with the active line shown
        try {
            switch (in.byte() % 12) {
            case 0:
            case 1: // typing replaces a field's text
                view.setText(TypedFields[in.byte() % std::size(TypedFields)], in.text(80));
                shows = false;
                break;
            case 2: // leaving a field
                editor.JustifyLbl();
                break;
            case 3: // a click on the Hex box
                view.setHexState(!view.hexState());
                break;
            case 4: // at line 1 the step does nothing, so typed text stays
                shows = editor.CurrentLine() > 1;
                editor.VorigeZeile();
                break;
            case 5:
                shows = editor.CurrentLine() < MaxLines;
                editor.NaechsteZeile();
                break;
            case 6: // a line number typed and confirmed
                view.setText(Control::LblZeile, in.text(12));
                editor.UpdateZeilenZaehler();
                break;
            case 7:
                editor.ClearLines();
                break;
            case 8: { // loading a file, optionally with the active line given
                const std::vector<TextLine> lines = linesFrom(in);
                const std::uint8_t active = in.byte();
                if (active & 0x80)
                    editor.loadLines(lines, 1 + active % MaxLines);
                else
                    editor.loadLines(lines);
                break;
            }
            case 9: // saving
                editor.JustifyLbl();
                editor.setLineCount(editor.lastNonBlankLine());
                break;
            case 10: { // sending
                const std::vector<Byte> bytes = storeAndBuildTelegram(editor, view.hexState());
                require(bytes.size() <= TelegramCapacity);
                if (!view.hexState())
                    require(bytes.size() == TextTelegramSize);
                break;
            }
            case 11:
                editor.MarkLblZeile();
                shows = false;
                break;
            }
        } catch (const RangeError&) {
            // The window's guard shows the error box; the program goes on.
            shows = false;
        }
        checkInvariants(editor, view);
        if (shows)
            checkShown(editor, view);
        checkRoundTrip(in);
    }
    return 0;
}
