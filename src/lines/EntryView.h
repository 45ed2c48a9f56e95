#pragma once

#include <string>

namespace korvan {

// The controls of the main window that the line logic reads and writes.
enum class Control {
    Lbl1,
    Lbl2,
    Lbl3,
    Lbl4,
    Lbl5,
    Lbl6,
    Lbl7,
    Lbl8,
    Lbl9,
    Lbl10,
    Lbl11,
    LblHex,
    LblZeile,
    Image_Text,
    Panel3,
};

// Lbl1 + i for i in 0..9.
constexpr Control labelControl(int index)
{
    return static_cast<Control>(static_cast<int>(Control::Lbl1) + index);
}

// What the line logic needs of the window's entry controls.
// Texts are Windows-1252 bytes. Writing a text runs none of the line
// operations.
class EntryView {
public:
    virtual ~EntryView() = default;

    virtual std::string text(Control field) const = 0;
    virtual void setText(Control field, const std::string& text) = 0;

    virtual bool hexState() const = 0;
    // When the state differs from the present one: change it and then run
    // LineEditor::ToggleHex before returning, exactly as a user's click does.
    // The same state: nothing.
    virtual void setHexState(bool set) = 0;

    virtual void setShown(Control control, bool shown) = 0;
    // Select the whole text of LblZeile so that typing replaces it.
    virtual void selectAllLineNumber() = 0;
};

} // namespace korvan
