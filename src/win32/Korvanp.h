#pragma once

#include "form/FormBinding.h"
#include "form/FormIdentity.h"
#include "form/FormLayout.h"
#include "form/FormView.h"
#include "lines/EntryView.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvan {
class MessageWindows;
class MidiSystem;
class Prompts;
namespace form {
class FormBehaviour;
struct ControlEntry;
} // namespace form
} // namespace korvan

namespace korvan::win32 {

class AccessibleNames;

// The editor's main window on Windows: native controls built from the layout
// table (form/FormLayout.h) and the menu table (form/FormMenu.h), each bound
// to the handler of the same name in the shared behaviour. The window is the
// behaviour's view of the entry fields (EntryView) and of the rest of the
// window (FormView); it owns widgets and nothing else.
class TForm01 : public EntryView, public form::FormView {
public:
    // Builds the window, hidden, with its controls at the places of the table
    // scaled for the monitor's DPI, then makes the behaviour and runs
    // FormCreate. Everything passed in must outlive the window.
    // The boxes that start-up shows come before the window does; the caller
    // makes the window their owner afterwards.
    TForm01(Prompts& prompts, MidiSystem& midiSystem, form::PortMemory& portMemory,
            MessageWindows& messageWindows);
    ~TForm01() override;
    TForm01(const TForm01&) = delete;
    TForm01& operator=(const TForm01&) = delete;

    HWND handle() const { return m_window; }
    void show(int how);
    // The keys that the window handles before its controls see them: Tab and
    // Shift+Tab along the tab order, Enter on a button or in LblZeile. True
    // when `message` was handled and must not be dispatched.
    bool preTranslate(const MSG& message);

    // A file named from outside (the command line), loaded as Load loads
    // one, the unsaved-changes question first.
    void openFile(const std::wstring& fileName);

    HWND control(const std::string& name) const;
    // The command of the menu item of that name; 0 for none.
    UINT menuItemId(const std::string& name) const;
    form::FormBehaviour& behaviour() { return *m_behaviour; }

    // EntryView
    std::string text(Control field) const override;
    void setText(Control field, const std::string& text) override;
    bool hexState() const override;
    void setHexState(bool set) override;
    void setShown(Control control, bool shown) override;
    void selectAllLineNumber() override;

    // FormView
    void setPortList(const std::vector<form::PortEntry>& entries, int selected) override;
    int selectedPort() const override;
    void setPortListEnabled(bool enabled) override;
    void setSendControls(bool enabled) override;
    void setHelpShown(bool shown) override;
    void setBusy(bool busy) override;
    void setCaption(const std::string& caption) override;
    void closeWindow() override;
    void endProgram() override;
    void focusLineNumber() override;
    void focusHelp() override;
    void focusIfLost(Control field) override;
    void gatherPortNotice() override;

private:
    struct Built {
        const form::ControlEntry* entry;
        HWND window;
    };

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK fieldProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK portListProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK focusProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // The focus frame (form/FormFocus.h) around `focused`, or hidden for null.
    void frameFocus(HWND focused);
    LRESULT handleField(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

    void buildControls();
    HWND makeControl(const form::ControlEntry& entry, HWND parent, int id);
    void buildMenu();
    void buildHints();
    // Each control's name and description for screen readers, from the
    // layout's access table (form/FormAccess.h).
    void nameControls();
    // Which shown controls lie beneath another, for screen readers
    // (form/FormAccess.h); after every change of what shows.
    void markCovered();
    void layout();
    // The client area scrolls where the window is smaller than the table's
    // size (cut to a small screen at a high DPI): the window's scroll bars,
    // the offset of the controls that lie on it, and the control that takes
    // the focus brought into sight.
    void updateScrollBars();
    void scrollTo(int x, int y);
    void scrollBy(int bar, int request, int position);
    void scrollIntoView(HWND window);
    // The width that the text of a label or check box needs in `font`; 0
    // for other controls.
    int textWidth(HWND window, const form::ControlEntry& entry, HFONT font) const;
    int scaled(int pixels) const;
    RECT scaledRect(const form::ControlEntry& entry) const;

    void command(int id, int notification, HWND from);
    void run(form::Handler handler);
    // The handler that `event` of the control `window` runs, from the
    // binding table; nullptr for none.
    form::Handler handlerOf(HWND window, form::Handler form::ControlBinding::*event) const;
    bool windows1252Only(HWND field) const;
    // The keys of the binding table; true when `virtualKey` was one of them.
    bool tableKey(WPARAM virtualKey);
    void fieldLeft(HWND field);
    void fieldClicked(HWND field);
    void refuse(HWND field, char32_t character);
    void moveFocus(bool forward);
    bool takesTab(const char* name) const;
    void coverLabelFields(bool covered);
    LRESULT colours(HDC dc, HWND control);
    HBRUSH brush(COLORREF colour);
    const form::ControlEntry* entryOf(HWND window) const;
    HWND viewControl(Control control) const;
    // The first control of that use (form/FormIdentity.h); nullptr for none.
    HWND controlFor(form::Role role) const;
    void paintPicture(HWND window, const form::ControlEntry& entry);

    HWND m_window = nullptr;
    HMENU m_menu = nullptr;
    HWND m_hints = nullptr;
    HWND m_refusal = nullptr;
    HWND m_focusFrame = nullptr;
    HWND m_framed = nullptr;
    UINT m_dpi = 96;
    POINT m_scroll{0, 0};
    bool m_updatingScrollBars = false;
    std::vector<Built> m_built;
    std::map<std::string, HWND> m_byName;
    std::map<std::string, UINT> m_menuIds;
    std::map<COLORREF, HBRUSH> m_brushes;
    std::map<form::Picture, HBITMAP> m_pictures;
    std::vector<HFONT> m_fonts;
    std::wstring m_refusalText;
    // The control that had the focus when the window was last deactivated.
    HWND m_lastFocus = nullptr;
    // Set while a view switch shows and hides controls: a field hidden under
    // the caret then does not count as left.
    bool m_switchingView = false;
    // The hex panel covers Lbl2 to Lbl8: Tab skips them.
    bool m_labelsCovered = false;
    bool m_helpFilled = false;
    bool m_busy = false;
    // The drop-down list was open when the choice was made.
    bool m_portListDropped = false;
    // A high surrogate typed, waiting for its pair.
    wchar_t m_pendingHigh = 0;
    bool m_closing = false;
    std::unique_ptr<AccessibleNames> m_accessible;
    std::unique_ptr<form::FormBehaviour> m_behaviour;
};

} // namespace korvan::win32
