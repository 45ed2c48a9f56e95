#pragma once

#include "lines/EntryView.h"

#include <map>
#include <string>

namespace korvan {

class LineEditor;

// An EntryView without a window: plain fields, a Hex state that runs
// ToggleHex when it changes, and visibility flags. Used by korvan-tool and
// by the tests.
class MemoryEntryView : public EntryView {
public:
    void attach(LineEditor* editor) { m_editor = editor; }

    std::string text(Control field) const override;
    void setText(Control field, const std::string& text) override;
    bool hexState() const override { return m_hex; }
    void setHexState(bool set) override;
    void setShown(Control control, bool shown) override;
    void selectAllLineNumber() override { ++m_selectAllCount; }

    bool isShown(Control control) const;
    int selectAllCount() const { return m_selectAllCount; }
    int toggleCount() const { return m_toggleCount; }

private:
    LineEditor* m_editor = nullptr;
    std::map<Control, std::string> m_texts;
    std::map<Control, bool> m_shown;
    bool m_hex = false;
    int m_selectAllCount = 0;
    int m_toggleCount = 0;
};

} // namespace korvan
