/*
 * Keeps field texts, visibility and the Hex state in memory and passes a change of the Hex state
 * on to the attached editor.
 */
#include "lines/MemoryEntryView.h"

#include "lines/LineEditor.h"

namespace korvan {

std::string MemoryEntryView::text(Control field) const
{
    const auto it = m_texts.find(field);
    return it == m_texts.end() ? std::string() : it->second;
}

void MemoryEntryView::setText(Control field, const std::string& text)
{
    m_texts[field] = text;
}

void MemoryEntryView::setHexState(bool set)
{
    if (set == m_hex)
        return;
    // Stored before ToggleHex runs, so that hexState already gives the new state during that call.
    m_hex = set;
    ++m_toggleCount;
    if (m_editor)
        m_editor->ToggleHex();
}

void MemoryEntryView::setShown(Control control, bool shown)
{
    m_shown[control] = shown;
}

bool MemoryEntryView::isShown(Control control) const
{
    // A control that setShown never touched counts as shown.
    const auto it = m_shown.find(control);
    return it == m_shown.end() || it->second;
}

} // namespace korvan
