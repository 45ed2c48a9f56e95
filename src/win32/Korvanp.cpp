/*
 * Builds the editor's main window from the form's tables and carries events between Windows and
 * the behaviour object. The constructor makes the window, menu and controls, lays them out, and
 * just then creates the behaviour, whose FormCreate can call back into the finished views.
 * Notifications climb through the panels to handle(), which finds the control's table entry and
 * runs the handler bound to it; preTranslate does the same for keys. In the other direction the
 * behaviour reads and writes the controls by role or identity. The flag m_closing cuts the way to
 * the handlers while the window goes.
 */
#include "win32/Korvanp.h"

#include "win32/Accessibility.h"
#include "win32/Dpi.h"
#include "win32/Gdi.h"
#include "win32/Pictures.h"
#include "win32/SpinButton.h"
#include "win32/Text.h"

#include "form/FormAccess.h"
#include "form/FormBehaviour.h"
#include "form/FormBinding.h"
#include "form/FormFocus.h"
#include "form/FormIdentity.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "form/FormPlace.h"
#include "lines/TextLine.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace korvan::win32 {

namespace {

using form::ControlEntry;
using form::Kind;
using form::Look;

constexpr const wchar_t* WindowClass = L"TForm01";
constexpr const wchar_t* PanelClass = L"KorvanPanel";
constexpr const wchar_t* PictureClass = L"KorvanPicture";
constexpr const wchar_t* FocusFrameClass = L"KorvanFocusFrame";

// Posted by gatherPortNotice. WM_APP + 2 is in use as well, for a picture's request to be painted,
// so a new private message needs another number.
constexpr UINT PortNoticeMessage = WM_APP + 1;
// Both timers belong to the main window and WM_TIMER tells them apart by this number alone, so the
// two must differ.
constexpr UINT_PTR PortNoticeTimer = 1;
constexpr UINT_PTR RefusalTimer = 2;
constexpr UINT RefusalShownFor = 4000;
// Control ids run up from here in table order, menu ids from FirstMenuId. Events of controls are
// matched by window handle and those of menu items by id, so just the menu ids decide what runs.
constexpr int FirstControlId = 100;
constexpr UINT FirstMenuId = 1000;
// The port list's entries stand 16 pixels apart; its drop-down shows this
// many at once.
constexpr int PortEntryHeight = 16;
constexpr int PortListShown = 12;

// The memo is an EDIT window too but of another kind, so it gets neither the selection of its text
// on Tab nor the fields' page keys.
bool isField(const ControlEntry& entry)
{
    return entry.kind == Kind::Edit;
}

// The colour a panel of this look is filled with.
COLORREF panelColour(Look look)
{
    // A fill that is not fixed follows the system's button face, which is asked for at each call
    // and so follows a change of the system colours.
    const form::LookStyle style = form::lookStyle(look);
    return style.fill == form::Fill::Fixed ? rgb(style.colour) : GetSysColor(COLOR_BTNFACE);
}

bool raised(Look look)
{
    return form::lookStyle(look).bevel == form::Bevel::Raised;
}

// Holds for panel and picture windows, whose WM_NCCREATE stored the entry. The same slot holds the
// TForm01 in the main window and a plain number in the focus frame, so this must not be called on
// those.
const ControlEntry* entryFromWindow(HWND window)
{
    return reinterpret_cast<const ControlEntry*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Panels hold controls of their own: what those tell their parent goes on to
// the main window, which handles every control's events.
LRESULT CALLBACK panelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // The pointer that makeControl hands to CreateWindowExW is kept in the window. WM_NCCREATE
        // is the earliest place for it, and the entry has to outlive the window.
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_ERASEBKGND:
        // Claims the background as erased: WM_PAINT fills the whole client area anyway, and
        // erasing first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT area{};
        GetClientRect(window, &area);
        const ControlEntry* entry = entryFromWindow(window);
        const Look look = entry ? entry->look : Look::RaisedPanel;
        const GdiObject<HBRUSH> fill(CreateSolidBrush(panelColour(look)));
        FillRect(dc, &area, fill);
        if (raised(look))
            DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        // Sent, not posted, and the result handed back: for the WM_CTLCOLOR messages it is the
        // brush the control paints with, and their DC holds just for the length of the call.
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK pictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    if (message == WM_ERASEBKGND)
        return 1;
    // The request carries the picture's own handle, and paintPicture calls BeginPaint and EndPaint
    // on that handle. This validates the window; without it Windows would send WM_PAINT again and
    // again.
    if (message == WM_PAINT) {
        // The main window draws it: it keeps the pictures and knows the
        // label fields whose texts the preview shows.
        SendMessageW(GetAncestor(window, GA_ROOT), WM_APP + 2, 0, reinterpret_cast<LPARAM>(window));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The focus frame: a ring (its window region) over the window's controls,
// bright outside and dark next to the control; clicks go through it.
LRESULT CALLBACK focusFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT area{};
        GetClientRect(window, &area);
        // frameFocus leaves the width of the bright part here, already scaled, as a number and not
        // a pointer.
        const int outer = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const GdiObject<HBRUSH> bright(CreateSolidBrush(rgb(form::FocusFrameOuter)));
        const GdiObject<HBRUSH> dark(CreateSolidBrush(rgb(form::FocusFrameInner)));
        // The whole area is painted bright, then all but the outer edge dark. With a ring 3 pixels
        // wide and an outer part of 1, the first pixel is bright and the next two dark; the region
        // cuts away everything further in.
        FillRect(dc, &area, bright);
        InflateRect(&area, -outer, -outer);
        FillRect(dc, &area, dark);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClasses(HINSTANCE instance)
{
    // Runs once in the process, and the outcome is kept: a later window reuses the classes, and
    // after a failure each later call throws too.
    static const bool registered = [instance] {
        WNDCLASSEXW main{};
        main.cbSize = sizeof main;
        // Messages already arrive inside CreateWindowExW, before there is an object to handle
        // them. The class therefore starts with the default procedure, and the constructor puts
        // its own in place afterwards.
        main.lpfnWndProc = &DefWindowProcW;
        main.hInstance = instance;
        main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        main.hbrBackground = nullptr;
        main.lpszClassName = WindowClass;
        main.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXICON),
                                                   GetSystemMetrics(SM_CYICON), 0));
        main.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
        WNDCLASSEXW panel{};
        panel.cbSize = sizeof panel;
        panel.lpfnWndProc = &panelProcedure;
        panel.hInstance = instance;
        panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        panel.lpszClassName = PanelClass;
        // The picture and the focus frame take over the panel's settings; just the procedure and
        // the class name differ.
        WNDCLASSEXW picture = panel;
        picture.lpfnWndProc = &pictureProcedure;
        picture.lpszClassName = PictureClass;
        WNDCLASSEXW frame = panel;
        frame.lpfnWndProc = &focusFrameProcedure;
        frame.lpszClassName = FocusFrameClass;
        return RegisterClassExW(&main) && RegisterClassExW(&panel) && RegisterClassExW(&picture) &&
               RegisterClassExW(&frame);
    }();
    if (!registered)
        throw std::runtime_error("The editor's window classes cannot be registered.");
}

} // namespace

TForm01::TForm01(Prompts& prompts, MidiSystem& midiSystem, form::PortMemory& portMemory,
                 MessageWindows& messageWindows)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerClasses(instance);
    // The size is of no account here: layout() sets place and size once the DPI, the menu and the
    // controls are there.
    m_window = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, L"",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!m_window)
        throw std::runtime_error("The editor's window cannot be made.");
    // The object goes in before the procedure that reads it. From the next line on, messages reach
    // handle().
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm01::procedure));
    // Needed before the controls are made, as makeControl already scales their places by it.
    m_dpi = dpi::forWindow(m_window);

    // The menu comes first because layout() measures the client area beneath it. Hints and names
    // walk the list of built controls, so they follow buildControls. The WM_SIZE that layout()
    // causes arrives while m_behaviour is still null, so its handling must not use the behaviour.
    buildMenu();
    buildControls();
    buildHints();
    nameControls();
    layout();

    m_behaviour = std::make_unique<form::FormBehaviour>(*this, *this, portMemory, prompts,
                                                        midiSystem, messageWindows);
    // A file dropped anywhere on the window, its fields too, loads.
    DragAcceptFiles(m_window, TRUE);
    // When the window is first activated the focus goes to the first tab stop.
    m_lastFocus = control(form::tabOrder().front());
    // Last, because it may write fields, the port list and the caption through the views, which
    // need all the windows made above.
    m_behaviour->FormCreate();
}

TForm01::~TForm01()
{
    // No late focus change or paint reaches the behaviour while the window
    // goes; the behaviour then closes the port as it goes.
    m_closing = true;
    // After a close through WM_CLOSE the window is gone already, and IsWindow keeps it from being
    // destroyed twice.
    if (IsWindow(m_window))
        DestroyWindow(m_window);
    m_behaviour.reset();
    m_accessible.reset();
    // Brushes, bitmaps and fonts go after the window, since its controls draw with them for as
    // long as they exist.
    for (const auto& [colour, brush] : m_brushes)
        DeleteObject(brush);
    for (const auto& [picture, bitmap] : m_pictures)
        DeleteObject(bitmap);
    for (HFONT font : m_fonts)
        DeleteObject(font);
}

void TForm01::show(int how)
{
    ShowWindow(m_window, how);
    UpdateWindow(m_window);
}

int TForm01::scaled(int pixels) const
{
    // MulDiv rounds to the nearest pixel and halves upward: at 120 DPI 10 becomes 12.5 and so 13,
    // at 144 DPI it becomes 15, at 96 it stays 10.
    return MulDiv(pixels, static_cast<int>(m_dpi), 96);
}

// Scales the edges, not the width, so that neighbours still meet. At 120 DPI a control from 2 to 4
// runs from 3 to 5, and one that starts at 4 starts at 5. Scaling the width of 2 by itself would
// give 3 and an overlap of one pixel.
RECT TForm01::scaledRect(const ControlEntry& entry) const
{
    const form::Rect& g = entry.geometry;
    return {scaled(g.x), scaled(g.y), scaled(g.x + g.width), scaled(g.y + g.height)};
}

// Null for a menu item, for the MDI client entry and for a control that buildControls has not
// reached yet.
HWND TForm01::control(const std::string& name) const
{
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

UINT TForm01::menuItemId(const std::string& name) const
{
    const auto it = m_menuIds.find(name);
    // Zero stands for no such item; real ids start at FirstMenuId.
    return it == m_menuIds.end() ? 0 : it->second;
}

// A role may be shared by controls and menu items. The items have no window under their name and
// are passed over, so the first one with a window wins.
HWND TForm01::controlFor(form::Role role) const
{
    for (const form::Identity* identity : form::identitiesFor(role)) {
        if (HWND found = control(identity->name))
            return found;
    }
    return nullptr;
}

// Null for a window that is not from the table, such as the main window, the focus frame or a
// child that a control made for itself. Callers rely on this to ignore them.
const ControlEntry* TForm01::entryOf(HWND window) const
{
    for (const Built& built : m_built) {
        if (built.window == window)
            return built.entry;
    }
    return nullptr;
}

void TForm01::buildMenu()
{
    m_menu = CreateMenu();
    // Entries go into the submenu opened last, so the table has to begin with a submenu before its
    // first item or separator.
    HMENU current = nullptr;
    // The id advances for each entry, submenus and separators included, so it mirrors the place in
    // the table. If the first entry is a submenu, the item after it gets 1001.
    UINT id = FirstMenuId;
    for (const form::MenuEntry& entry : form::mainMenu()) {
        const std::wstring caption = fromUtf8(entry.caption);
        if (entry.submenu) {
            current = CreatePopupMenu();
            AppendMenuW(m_menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(current),
                        caption.c_str());
        } else if (caption.empty()) {
            AppendMenuW(current, MF_SEPARATOR, 0, nullptr);
        } else {
            // The shortcut stands beside the caption, which stays as it is.
            std::wstring shown = caption;
            // Windows sets the part after the tab in a column of its own at the right. It is
            // display only; the key itself is caught in tableKey.
            if (const form::ControlBinding* binding = form::bindingOf(entry.name);
                binding && binding->key)
                shown += L"\t" + keyCaption(binding->key);
            AppendMenuW(current, MF_STRING, id, shown.c_str());
            m_menuIds[entry.name] = id;
        }
        ++id;
    }
    // Once attached, the menu is destroyed together with the window, which is why the destructor
    // does not free it.
    SetMenu(m_window, m_menu);
}

void TForm01::buildControls()
{
    const auto controls = form::formControls();
    // What lies beneath the MDI client area is never seen.
    bool beneathClientArea = true;
    int id = FirstControlId;
    // Parents have to stand before their children in the table, because the parent is looked up
    // among the controls made so far. With no parent window found, the child cannot be made and
    // the start-up ends with the error below.
    for (const ControlEntry& entry : controls) {
        if (entry.kind == Kind::MdiClient) {
            // The main window's own client area plays it.
            beneathClientArea = false;
            // The id is used up though no window is made, so ids stay in step with the table.
            ++id;
            continue;
        }
        HWND parent = entry.parent ? control(entry.parent) : m_window;
        HWND window = makeControl(entry, parent, id++);
        if (!window)
            throw std::runtime_error(std::string("The control ") + entry.name + " cannot be made.");
        // Number 2 keeps this hook apart from the field and port list hooks, which use 1 with
        // procedures of their own. Installed later, it is called first and wraps them.
        if (entry.focus != form::Focus::None)
            SetWindowSubclass(window, &TForm01::focusProcedure, 2,
                              reinterpret_cast<DWORD_PTR>(this));
        // Hidden even where the table says shown. textWidth and markCovered read the window's
        // visible bit for this reason and not the entry alone.
        if (beneathClientArea)
            ShowWindow(window, SW_HIDE);
        // Keeps a pointer into the table, not a copy, so the table must live as long as the
        // window.
        m_built.push_back({&entry, window});
        m_byName[entry.name] = window;
    }
    // New child windows go beneath their siblings; the table stacks the
    // later ones above.
    for (const Built& built : m_built)
        SetWindowPos(built.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Made with no size and not visible; frameFocus places, shapes and raises it. It is left out
    // of m_built, so layout, hints and accessible names pass it by.
    m_focusFrame = CreateWindowExW(0, FocusFrameClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                   m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND TForm01::makeControl(const ControlEntry& entry, HWND parent, int id)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const RECT place = scaledRect(entry);
    // Controls may overlap in this form, so each is clipped against its siblings; otherwise a
    // lower one could paint over one above it.
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS | (entry.shown ? WS_VISIBLE : 0);
    const std::wstring text = fromUtf8(entry.text);
    // Shared by the kinds below. No font is set here: layout() gives each control its font and
    // measures its text.
    auto make = [&](DWORD exStyle, const wchar_t* className, DWORD style, void* data = nullptr) {
        return CreateWindowExW(exStyle, className, text.c_str(), common | style, place.left,
                               place.top, place.right - place.left, place.bottom - place.top,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               data);
    };
    // CreateWindowExW takes a pointer to non-const data; the window procedures read the entry and
    // never write it.
    auto* data = const_cast<ControlEntry*>(&entry);
    switch (entry.kind) {
    case Kind::Edit: {
        // Without ES_AUTOHSCROLL an edit refuses keys past its width.
        HWND edit = make(WS_EX_CLIENTEDGE, WC_EDITW, ES_AUTOHSCROLL | ES_LEFT);
        if (edit) {
            // The limit holds for typing and pasting. Text the program sets through setText is not
            // cut by it.
            SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(entry.maxLength), 0);
            SetWindowSubclass(edit, &TForm01::fieldProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
        }
        return edit;
    }
    case Kind::Button:
        return make(0, WC_BUTTONW, BS_PUSHBUTTON);
    case Kind::CheckBox:
        return make(0, WC_BUTTONW, BS_AUTOCHECKBOX);
    // The height given here does not last: layout() sets one that includes the open list.
    case Kind::ComboBox: {
        HWND list = make(0, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL);
        if (list)
            SetWindowSubclass(list, &TForm01::portListProcedure, 1,
                              reinterpret_cast<DWORD_PTR>(this));
        return list;
    }
    case Kind::Memo:
        return make(WS_EX_CLIENTEDGE, WC_EDITW,
                    ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL);
    case Kind::Panel:
        return make(0, PanelClass, WS_CLIPCHILDREN, data);
    case Kind::Label:
        return make(0, WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX);
    case Kind::Image:
        return make(0, PictureClass, 0, data);
    case Kind::SpinButton: {
        // The binding is looked up once and kept in the callback, which runs the up or down
        // handler at each step. A spin button without a binding does nothing.
        HWND spin = SpinButton::create(parent, place,
                                       [this, binding = form::bindingOf(entry.name)](bool up) {
                                           if (binding)
                                               run(up ? binding->up : binding->down);
                                       });
        // SpinButton::create takes no id, so it is set afterwards, to keep to the numbering of the
        // other controls.
        if (spin)
            SetWindowLongPtrW(spin, GWLP_ID, id);
        return spin;
    }
    case Kind::MdiClient:
        break;
    }
    return nullptr;
}

void TForm01::buildHints()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Both tooltip windows are owned by the main window and are destroyed along with it.
    m_hints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance, nullptr);
    for (const Built& built : m_built) {
        if (!*built.entry->hint)
            continue;
        std::wstring hint = fromUtf8(built.entry->hint);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tool is named by the control's handle, and the tooltip hooks that control to follow
        // the mouse by itself, so no mouse messages have to be passed on.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(built.window);
        tool.lpszText = hint.data();
        SendMessageW(m_hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The word on a refused character: shown at the field, by the program.
    m_refusal =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance, nullptr);
    // The window and the number 1 together name this tool; refuse() must give the same pair to
    // reach it. Its text starts empty and is set at each refusal. A tracking tip shows and hides
    // just when told to, at the place it was given.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = m_window;
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(m_refusal, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm01::nameControls()
{
    m_accessible = std::make_unique<AccessibleNames>();
    for (const Built& built : m_built) {
        m_accessible->annotate(built.window, form::accessibleName(*built.entry),
                               form::accessibleDescription(*built.entry));
        // A window class of our own tells no role.
        if (built.entry->kind == Kind::SpinButton)
            m_accessible->setRole(built.window, ROLE_SYSTEM_SPINBUTTON);
    }
    // Sets the starting state of covered controls; after this setShown and setHelpShown repeat it
    // whenever something appears or goes.
    markCovered();
}

void TForm01::markCovered()
{
    if (!m_accessible)
        return;
    // Asks for the control's own visible bit. IsWindowVisible would also count the parents, and so
    // report each control as hidden while the main window has not been shown yet.
    auto isShown = [this](const ControlEntry& entry) {
        HWND window = control(entry.name);
        return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    };
    // Just a shown control can count as covered. One that is hidden gets its own state back, which
    // tells a screen reader by itself that it is invisible.
    for (const Built& built : m_built)
        m_accessible->setCovered(built.window, isShown(*built.entry) &&
                                                   form::coveredFromView(*built.entry, isShown));
}

// The width that a label or a check box needs for its text, or 0 where there is nothing to
// measure, which the caller takes as no need to grow. A 50 pixel text at 96 DPI needs 51 in a
// label; in a check box whose mark is 15 wide it needs 50 + 15 + 4 + 1 = 70.
int TForm01::textWidth(HWND window, const ControlEntry& entry, HFONT font) const
{
    // What lies beneath the client area is never seen.
    if ((entry.kind != Kind::Label && entry.kind != Kind::CheckBox) || !*entry.text ||
        (entry.shown && !(GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE)))
        return 0;
    const std::wstring text = fromUtf8(entry.text);
    HDC dc = GetDC(window);
    // The measure depends on the font selected into the DC. The old one is put back before the DC
    // is returned.
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // A check box's box and the gap before its text.
    const int box =
        entry.kind == Kind::CheckBox ? dpi::systemMetric(SM_CXMENUCHECK, m_dpi) + scaled(4) : 0;
    return extent.cx + box + scaled(1);
}

// Places and sizes everything for m_dpi: first each control with its font, then the window around
// them. It runs at the start and again at each change of DPI, so it starts from the table and the
// scroll position and never from the present sizes.
void TForm01::layout()
{
    for (HFONT font : m_fonts)
        DeleteObject(font);
    m_fonts.clear();
    // Controls of one look share a font. The map serves this call alone; m_fonts keeps the handles
    // until the next layout or the destructor deletes them.
    std::map<Look, HFONT> fonts;
    auto fontOf = [&](Look look) {
        auto it = fonts.find(look);
        if (it == fonts.end()) {
            HFONT font = makeFont(
                look == Look::WindowFont ? form::windowFont() : form::lookFont(look), m_dpi);
            m_fonts.push_back(font);
            it = fonts.emplace(look, font).first;
        }
        return it->second;
    };

    for (const Built& built : m_built) {
        const ControlEntry& entry = *built.entry;
        RECT place = scaledRect(entry);
        // Where the client area is scrolled, its controls lie moved with it.
        if (!entry.parent)
            OffsetRect(&place, -m_scroll.x, -m_scroll.y);
        // With a table height of 21 at 96 DPI this gives 21 + 16 * 12 = 213 pixels; without the
        // added part the open list would have no room.
        if (entry.kind == Kind::ComboBox) {
            // A drop-down list's height counts its open list too.
            place.bottom =
                place.top + scaled(entry.geometry.height) + scaled(PortEntryHeight) * PortListShown;
        }
        // The order of the stack, set in buildControls, must stay as it is, hence SWP_NOZORDER.
        SetWindowPos(built.window, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(built.window, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(entry.look)), TRUE);
        // Fonts do not grow in step with the DPI: a label or a check box
        // whose text no longer fits grows to the right, so nothing is cut.
        if (const int needed = textWidth(built.window, entry, fontOf(entry.look));
            needed > place.right - place.left)
            SetWindowPos(built.window, nullptr, 0, 0, needed, place.bottom - place.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        // After WM_SETFONT, because a new font makes the combo box work out its item heights anew.
        // Index -1 is the closed field, 0 the entries of the list.
        if (entry.kind == Kind::ComboBox) {
            // The selection field keeps the table's height, borders aside.
            SendMessageW(built.window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                         scaled(entry.geometry.height) - 6);
            SendMessageW(built.window, CB_SETITEMHEIGHT, 0, scaled(PortEntryHeight));
        }
    }

    // The frame is measured around a client area at the origin, so left and top come out negative
    // and the window's size is right minus left and bottom minus top.
    RECT frame{0, 0, scaled(form::FormClientSize.width), scaled(form::FormClientSize.height)};
    dpi::adjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CONTROLPARENT, m_dpi);
    // The table's place, moved inside the work area of its monitor when the
    // window would not fit there (at 144 DPI and above on a small screen);
    // where even the work area is too small, the window is cut to it and its
    // client area scrolls (192 DPI on 1280 x 800).
    const form::Point place{scaled(form::FormPlace.x), scaled(form::FormPlace.y)};
    form::Rect placed{place.x, place.y, frame.right - frame.left, frame.bottom - frame.top};
    // Starts as the window's own rectangle: if the monitor cannot be asked, there is no room below
    // it and the growth for a wrapped menu is left out.
    form::Rect work{placed};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromPoint({place.x, place.y}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        const RECT& area = monitor.rcWork;
        work = {area.left, area.top, area.right - area.left, area.bottom - area.top};
        placed = form::frameInside(place, {placed.width, placed.height}, work);
    }
    // Sized without scroll bars first; they come once the size is known.
    m_updatingScrollBars = true;
    ShowScrollBar(m_window, SB_BOTH, FALSE);
    SetWindowPos(m_window, nullptr, placed.x, placed.y, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The menu bar may wrap: the client area keeps the table's height as far
    // as the work area lets.
    RECT client{};
    GetClientRect(m_window, &client);
    // A menu bar on two lines takes its second line from the client area. If 20 pixels are missing
    // and 50 are free below, the window grows by 20; if just 12 are free, it grows by 12 and the
    // rest is scrolled.
    const int missing = scaled(form::FormClientSize.height) - client.bottom;
    const int below = work.y + work.height - (placed.y + placed.height);
    if (missing > 0 && below > 0)
        SetWindowPos(m_window, nullptr, 0, 0, placed.width,
                     placed.height + std::min(missing, below),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    m_updatingScrollBars = false;
    // With the flag down again, the bars are worked out once for the final size.
    updateScrollBars();
}

void TForm01::updateScrollBars()
{
    // SetScrollInfo may show or hide a bar, which changes the client area and sends WM_SIZE, which
    // leads back here. The inner call ends at once.
    if (m_updatingScrollBars)
        return;
    m_updatingScrollBars = true;
    const SIZE content{scaled(form::FormClientSize.width), scaled(form::FormClientSize.height)};
    // Twice: a bar that appears takes room that the other may then need.
    for (int round = 0; round < 2; ++round) {
        RECT client{};
        GetClientRect(m_window, &client);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // The range includes its last value, hence the 1 taken off: content of 600 in a client
        // area of 600 gives 0 to 599 with a page of 600, and Windows hides the bar.
        info.nMax = content.cx - 1;
        info.nPage = static_cast<UINT>(std::max<LONG>(client.right, 0));
        info.nPos = m_scroll.x;
        SetScrollInfo(m_window, SB_HORZ, &info, TRUE);
        info.nMax = content.cy - 1;
        info.nPage = static_cast<UINT>(std::max<LONG>(client.bottom, 0));
        info.nPos = m_scroll.y;
        SetScrollInfo(m_window, SB_VERT, &info, TRUE);
    }
    m_updatingScrollBars = false;
    // A window grown again scrolls no further than its content reaches.
    scrollTo(m_scroll.x, m_scroll.y);
}

void TForm01::scrollTo(int x, int y)
{
    RECT client{};
    GetClientRect(m_window, &client);
    // The furthest position shows the end of the content at the edge: 800 wide in 500 gives 0 to
    // 300. Where the client area is the larger, just 0 is left.
    x = std::clamp(x, 0, std::max(0, scaled(form::FormClientSize.width) - int(client.right)));
    y = std::clamp(y, 0, std::max(0, scaled(form::FormClientSize.height) - int(client.bottom)));
    if (x == m_scroll.x && y == m_scroll.y)
        return;
    // The content moves against the scroll position: going from 0 to 40 shifts it by -40. The
    // child windows move along, so m_scroll has to be updated with it, or layout() would put them
    // elsewhere.
    ScrollWindowEx(m_window, m_scroll.x - x, m_scroll.y - y, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    m_scroll = {x, y};
    SetScrollPos(m_window, SB_HORZ, x, TRUE);
    SetScrollPos(m_window, SB_VERT, y, TRUE);
}

void TForm01::scrollBy(int bar, int request, int position)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(m_window, bar, &info);
    const int line = scaled(16);
    // A page leaves one line of the old view in sight: 400 visible pixels at 96 DPI give 384. It
    // is never less than a line, even in a very low window.
    const int page = std::max(static_cast<int>(info.nPage) - line, line);
    int at = info.nPos;
    switch (request) {
    case SB_LINEUP:
        at -= line;
        break;
    case SB_LINEDOWN:
        at += line;
        break;
    case SB_PAGEUP:
        at -= page;
        break;
    case SB_PAGEDOWN:
        at += page;
        break;
    case SB_THUMBTRACK:
        // Taken from the scroll info, which holds the full value; the position in the message has
        // just 16 bits.
        at = info.nTrackPos;
        break;
    case SB_THUMBPOSITION:
        at = position;
        break;
    case SB_TOP:
        at = 0;
        break;
    case SB_BOTTOM:
        // Beyond the last reachable position, which scrollTo cuts back to.
        at = info.nMax;
        break;
    default:
        // The end of a scroll and other requests move nothing.
        return;
    }
    if (bar == SB_HORZ)
        scrollTo(at, m_scroll.y);
    else
        scrollTo(m_scroll.x, at);
}

void TForm01::scrollIntoView(HWND window)
{
    RECT place{};
    GetWindowRect(window, &place);
    // A control may lie inside a panel, so its place is taken on the screen and mapped to the main
    // window instead of read relative to its parent.
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&place), 2);
    // With the focus frame around it.
    const int ring = scaled(form::FocusFrameWidth);
    InflateRect(&place, ring, ring);
    RECT client{};
    GetClientRect(m_window, &client);
    // How far to scroll along one axis. A start before 0 scrolls back by that much. An end past
    // the room scrolls on, but never so far that the start is lost: from 50 to 700 in a room of
    // 500, 200 are missing and just 50 are scrolled.
    auto shift = [](LONG start, LONG end, LONG room) -> int {
        if (start < 0)
            return start;
        if (end > room)
            return std::min(end - room, start);
        return 0;
    };
    scrollTo(m_scroll.x + shift(place.left, place.right, client.right),
             m_scroll.y + shift(place.top, place.bottom, client.bottom));
}

LRESULT CALLBACK TForm01::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TForm01*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT TForm01::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A case that breaks goes on to the default procedure at the end; one that returns has dealt
    // with the message completely.
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // The MDI client area: teal inside a sunken edge.
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(m_window, &paint);
        RECT area{};
        GetClientRect(m_window, &area);
        FillRect(dc, &area, brush(rgb(form::Teal)));
        DrawEdge(dc, &area, EDGE_SUNKEN, BF_RECT);
        EndPaint(m_window, &paint);
        return 0;
    }
    case WM_SIZE:
        // The sunken edge follows the border of the client area, so a new size needs a full
        // repaint; otherwise the old edge would remain inside the larger area.
        InvalidateRect(m_window, nullptr, FALSE);
        updateScrollBars();
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The window's own scroll bars; the controls' come with a handle.
        if (lParam)
            break;
        scrollBy(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        GetScrollInfo(m_window, SB_VERT, &info);
        // The range ends one below the content's height, so it is smaller than the page just when
        // everything fits. The wheel then has nothing to scroll.
        if (info.nMax < static_cast<int>(info.nPage))
            break;
        // Turning the wheel away from the user is positive and goes up. One notch moves 48 pixels
        // at 96 DPI, and smaller deltas move their share of it.
        scrollTo(m_scroll.x,
                 m_scroll.y - MulDiv(GET_WHEEL_DELTA_WPARAM(wParam), scaled(48), WHEEL_DELTA));
        return 0;
    }
    case WM_COMMAND:
        if (!m_closing)
            command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        return colours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_APP + 2:
        if (const ControlEntry* entry = entryOf(reinterpret_cast<HWND>(lParam)))
            paintPicture(reinterpret_cast<HWND>(lParam), *entry);
        return 0;
    case PortNoticeMessage:
        // Restarted by each notice: the listing waits for a quiet moment.
        SetTimer(m_window, PortNoticeTimer, static_cast<UINT>(form::PortNoticeDelay.count()),
                 nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == PortNoticeTimer) {
            // A Windows timer repeats until it is killed; each of the two is meant to run once.
            KillTimer(m_window, PortNoticeTimer);
            if (!m_closing)
                m_behaviour->portsChanged();
        } else if (wParam == RefusalTimer) {
            KillTimer(m_window, RefusalTimer);
            SendMessageW(m_refusal, TTM_TRACKACTIVATE, FALSE, 0);
        }
        return 0;
    case WM_SETCURSOR:
        // Controls ask their parent before they set a cursor of their own, so TRUE here keeps the
        // wait cursor over them too.
        if (m_busy) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // Remembers the control that had the focus when the window is left and gives it back on
        // return. Returning 0 then matters, since the default handling would put the focus on the
        // main window itself. A control that was hidden or disabled meanwhile is not given it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && GetAncestor(focus, GA_ROOT) == m_window && focus != m_window)
                m_lastFocus = focus;
        } else if (m_lastFocus && IsWindowVisible(m_lastFocus) && IsWindowEnabled(m_lastFocus)) {
            SetFocus(m_lastFocus);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        // m_dpi has to be set first, as everything in layout() scales by it. layout() also moves
        // the window to the table's place, so the suggested corner is applied afterwards; the size
        // stays the one that layout() worked out.
        layout();
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        InvalidateRect(m_window, nullptr, TRUE);
        return 0;
    }
    case WM_QUERYENDSESSION:
        // The desktop ends the session: the unsaved-changes question, and
        // "Cancel" asks Windows not to end it.
        return m_closing || m_behaviour->sessionEnding(true) ? TRUE : FALSE;
    case WM_ENDSESSION:
        // The session ends: the port is closed as the close box closes it
        // (the question was answered already).
        if (wParam && !m_closing)
            m_behaviour->FormClose();
        return 0;
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        // The first call returns the length without the closing null, so one more is reserved; the
        // resize below then drops it from the string. Just the first of several dropped files is
        // taken.
        std::wstring name(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, 0, name.data(), static_cast<UINT>(name.size())));
        DragFinish(drop);
        if (!m_closing && !name.empty())
            openFile(name);
        return 0;
    }
    case WM_CLOSE:
        // A close handler that fails keeps the window open.
        if (!m_closing && m_behaviour->FormClose())
            DestroyWindow(m_window);
        return 0;
    case WM_DESTROY:
        // Set before the children are destroyed, so that focus changes among them run no handlers.
        m_closing = true;
        // The controls still exist: their annotations go with them.
        if (m_accessible)
            m_accessible->clear();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

// A null handler is an ordinary case, for a control that has nothing bound to an event, so callers
// pass on what they looked up without a test.
void TForm01::run(form::Handler handler)
{
    if (handler)
        ((*m_behaviour).*handler)();
}

// The second argument picks the event: a pointer to the member of ControlBinding that holds the
// click, change, leave or enter handler. The result is null if the window, its binding or that
// handler is absent.
form::Handler TForm01::handlerOf(HWND window, form::Handler form::ControlBinding::*event) const
{
    const ControlEntry* entry = entryOf(window);
    const form::ControlBinding* binding = entry ? form::bindingOf(entry->name) : nullptr;
    return binding ? binding->*event : nullptr;
}

void TForm01::command(int id, int notification, HWND from)
{
    // Windows sends menu choices without a window handle. The id is then the sole clue, and
    // m_menuIds leads from it back to the name under which the binding stands.
    if (!from) {
        // A menu item, or its access key.
        for (const auto& [name, itemId] : m_menuIds) {
            if (static_cast<int>(itemId) == id) {
                if (const form::ControlBinding* binding = form::bindingOf(name))
                    run(binding->click);
                return;
            }
        }
        return;
    }
    const ControlEntry* entry = entryOf(from);
    if (!entry)
        return;
    switch (entry->kind) {
    case Kind::Button:
        if (notification == BN_CLICKED)
            run(handlerOf(from, &form::ControlBinding::click));
        break;
    case Kind::CheckBox:
        // A click on the box changes its state; the program's writes run
        // the toggle themselves (setHexState).
        if (notification == BN_CLICKED)
            run(handlerOf(from, &form::ControlBinding::change));
        break;
    case Kind::ComboBox:
        // The user's choice only: the program's selections send nothing. With
        // the list open, the choice counts once it is closed on it.
        if (notification == CBN_DROPDOWN) {
            // True from the opening of the list until the choice is made or given up. Arrow keys
            // in the open list send CBN_SELCHANGE, which the last branch ignores, so going through
            // the ports does not switch them; in the closed list the same notice is the choice.
            m_portListDropped = true;
        } else if (notification == CBN_SELENDOK && m_portListDropped) {
            m_portListDropped = false;
            run(handlerOf(from, &form::ControlBinding::change));
        } else if (notification == CBN_SELENDCANCEL || notification == CBN_CLOSEUP) {
            m_portListDropped = false;
        } else if (notification == CBN_SELCHANGE && !m_portListDropped &&
                   !SendMessageW(from, CB_GETDROPPEDSTATE, 0, 0)) {
            run(handlerOf(from, &form::ControlBinding::change));
        }
        break;
    case Kind::Edit:
        // The text view's picture previews the labels as they are typed.
        if (notification == EN_CHANGE) {
            // The picture is just marked for repainting; paintPicture reads the label texts when
            // it draws, so several changes in a row can end in one paint.
            if (const form::ControlBinding* binding = form::bindingOf(entry->name);
                binding && binding->feedsPreview)
                InvalidateRect(viewControl(Control::Image_Text), nullptr, FALSE);
        }
        break;
    default:
        break;
    }
}

// Wraps each control that can take the focus and keeps the focus frame on it: drawn when the focus
// comes, hidden when it goes or the control is hidden, and moved along when the framed control is
// moved or resized.
LRESULT CALLBACK TForm01::focusProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR self)
{
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, &TForm01::focusProcedure, 2);
    // The control's own handling goes first, the leaving of a field included, so the frame follows
    // the state that results from it.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    auto* editor = reinterpret_cast<TForm01*>(self);
    if (message == WM_SETFOCUS && !editor->m_closing) {
        // In a window cut to a small screen, the control taking the focus
        // is scrolled into sight.
        editor->scrollIntoView(window);
        editor->frameFocus(window);
    } else if (message == WM_KILLFOCUS || (message == WM_SHOWWINDOW && !wParam))
        editor->frameFocus(nullptr);
    else if ((message == WM_WINDOWPOSCHANGED) && window == editor->m_framed)
        editor->frameFocus(window);
    return result;
}

void TForm01::frameFocus(HWND focused)
{
    // Recorded even when no frame can be shown, because focusProcedure compares moved windows with
    // it.
    m_framed = focused;
    if (!m_focusFrame)
        return;
    // False as well for a control whose panel is hidden, so no ring is left around nothing.
    if (!focused || !IsWindowVisible(focused)) {
        ShowWindow(m_focusFrame, SW_HIDE);
        return;
    }
    RECT place{};
    GetWindowRect(focused, &place);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&place), 2);
    const int width = scaled(form::FocusFrameWidth);
    const int outer = scaled(form::FocusFrameOuterWidth);
    // The ring lies outside the control: with a width of 3, a control of 100 x 20 gets a frame of
    // 106 x 26.
    InflateRect(&place, width, width);
    const int w = place.right - place.left;
    const int h = place.bottom - place.top;
    SetWindowLongPtrW(m_focusFrame, GWLP_USERDATA, outer);
    // Only the ring: what lies within shows through.
    HRGN ring = CreateRectRgn(0, 0, w, h);
    // Region coordinates count from the frame's own corner. In the 106 x 26 frame the inner part
    // runs from 3,3 to 103,23, exactly the control, and is taken out of the full rectangle.
    HRGN inside = CreateRectRgn(width, width, w - width, h - width);
    CombineRgn(ring, ring, inside, RGN_DIFF);
    DeleteObject(inside);
    SetWindowRgn(m_focusFrame, ring, FALSE); // the window owns the region now
    // Raised at each call, as a control shown since then may lie above it, but without activation,
    // so the focus stays where it is.
    SetWindowPos(m_focusFrame, HWND_TOP, place.left, place.top, w, h,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(m_focusFrame, nullptr, TRUE);
}

LRESULT CALLBACK TForm01::fieldProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR self)
{
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, &TForm01::fieldProcedure, 1);
    return reinterpret_cast<TForm01*>(self)->handleField(window, message, wParam, lParam);
}

LRESULT TForm01::handleField(HWND field, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KILLFOCUS: {
        // The edit finishes losing the focus before the leave handler runs, which may change its
        // text.
        const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
        // Only a move to another control of this window counts as leaving:
        // not another program's window, nor a box shown over this one.
        const auto to = reinterpret_cast<HWND>(wParam);
        if (!m_closing && to && GetAncestor(to, GA_ROOT) == m_window)
            fieldLeft(field);
        // The hint belongs to this field and goes with the focus, wherever that goes, even where
        // the move does not count as leaving.
        SendMessageW(m_refusal, TTM_TRACKACTIVATE, FALSE, 0);
        return result;
    }
    case WM_LBUTTONUP: {
        const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
        RECT client{};
        GetClientRect(field, &client);
        // The signed macros are needed: an edit captures the mouse while the button is down, so a
        // drag may end left of or above it with negative coordinates. Such a release is no click.
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (!m_closing && PtInRect(&client, point))
            fieldClicked(field);
        return result;
    }
    case WM_CHAR: {
        const auto c = static_cast<wchar_t>(wParam);
        // A character beyond U+FFFF comes as two messages. The first half is held back so that the
        // check sees the whole: D83D followed by DE00 is looked at as the one character U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF) {
            m_pendingHigh = c;
            return 0;
        }
        std::wstring typed;
        if (c >= 0xDC00 && c <= 0xDFFF && m_pendingHigh)
            typed = {m_pendingHigh, c};
        else
            typed = {c};
        // Cleared after each other character, so a half left alone is not joined to a later one.
        m_pendingHigh = 0;
        // Control characters below 0x20, such as Backspace, are commands to the edit and are not
        // checked.
        if (c >= 0x20 && windows1252Only(field)) {
            if (const auto outside = firstOutsideWindows1252(typed)) {
                refuse(field, *outside);
                return 0;
            }
        }
        break;
    }
    case WM_PASTE: {
        // A paste that brings a character the code page lacks changes nothing.
        if (!windows1252Only(field))
            break;
        // Stays empty if the clipboard cannot be opened or holds no text; the check then finds
        // nothing and the edit does its usual paste.
        std::wstring pasted;
        if (OpenClipboard(field)) {
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                    pasted = chars;
                    GlobalUnlock(data);
                }
            }
            // Closed before the message goes on, because the edit opens the clipboard itself to
            // paste.
            CloseClipboard();
        }
        if (const auto outside = firstOutsideWindows1252(pasted)) {
            refuse(field, *outside);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

LRESULT CALLBACK TForm01::portListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR)
{
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, &TForm01::portListProcedure, 1);
    // The list takes the wheel only while it has the focus: a wheel turned
    // to scroll past it must not switch the port.
    if (message == WM_MOUSEWHEEL && GetFocus() != window)
        return 0;
    return DefSubclassProc(window, message, wParam, lParam);
}

void TForm01::refuse(HWND field, char32_t character)
{
    MessageBeep(MB_OK);
    m_refusalText = refusedHint(character);
    // Window and number must match the tool added in buildHints, or the tip would not find it.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_window;
    tool.uId = 1;
    tool.lpszText = m_refusalText.data();
    SendMessageW(m_refusal, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    RECT place{};
    GetWindowRect(field, &place);
    // Just under the field's lower left corner, in screen coordinates.
    SendMessageW(m_refusal, TTM_TRACKPOSITION, 0, MAKELPARAM(place.left, place.bottom));
    SendMessageW(m_refusal, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    // Setting a running timer starts it afresh, so the hint stays for 4 seconds after the last
    // refusal and not after the first.
    SetTimer(m_window, RefusalTimer, RefusalShownFor, nullptr);
}

bool TForm01::windows1252Only(HWND field) const
{
    const ControlEntry* entry = entryOf(field);
    const form::ControlBinding* binding = entry ? form::bindingOf(entry->name) : nullptr;
    return binding && binding->windows1252Only;
}

void TForm01::fieldLeft(HWND field)
{
    // While setShown hides or covers a field, the focus moves to the main window, which looks like
    // leaving. The flag keeps such a move by the program from running the leave handler.
    if (!m_switchingView)
        run(handlerOf(field, &form::ControlBinding::leave));
}

void TForm01::fieldClicked(HWND field)
{
    run(handlerOf(field, &form::ControlBinding::click));
}

// Windows' own tests are not enough: the label fields under the hex panel remain visible and
// enabled to the system, so m_labelsCovered has to be asked as well.
bool TForm01::takesTab(const char* name) const
{
    HWND window = control(name);
    return window && IsWindowVisible(window) && IsWindowEnabled(window) &&
           form::tabStopInView(name, m_labelsCovered);
}

void TForm01::moveFocus(bool forward)
{
    HWND focus = GetFocus();
    // Stays empty when the focus is on no tab stop, for instance on the main window itself;
    // nextInTabOrder then has no present place to go on from.
    std::string_view current;
    for (const char* name : form::tabOrder()) {
        HWND candidate = control(name);
        if (candidate == focus || (candidate && IsChild(candidate, focus)))
            current = name;
    }
    const char* next = form::nextInTabOrder(current, !forward,
                                            [this](const char* name) { return takesTab(name); });
    if (!next)
        return;
    HWND candidate = control(next);
    SetFocus(candidate);
    // A field reached by Tab has its text selected, so typing replaces it, as in a dialog.
    if (const ControlEntry* entry = entryOf(candidate); entry && isField(*entry))
        SendMessageW(candidate, EM_SETSEL, 0, -1);
}

void TForm01::openFile(const std::wstring& fileName)
{
    m_behaviour->openFileNamed(toUtf8(fileName));
}

// Runs what the key table binds to a key and returns true if the key is used up. The table's
// chords come before the page keys, which count just in a field and without Ctrl, Shift or Alt.
bool TForm01::tableKey(WPARAM virtualKey)
{
    // A negative key state means held down, as of the message being handled.
    const KeyChord pressed{static_cast<unsigned>(virtualKey), GetKeyState(VK_CONTROL) < 0,
                           GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0};
    const ControlEntry* focused = entryOf(GetFocus());
    for (const form::ControlBinding& binding : form::controlBindings()) {
        if (!binding.key || keyChord(binding.key) != pressed)
            continue;
        // A key bound to a menu item runs the item's click handler; other bindings name what their
        // key runs.
        if (const auto item = m_menuIds.find(binding.name); item != m_menuIds.end()) {
            // A key of an item that is off does nothing, as the item does.
            const UINT state = GetMenuState(m_menu, item->second, MF_BYCOMMAND);
            if (!(state & (MF_GRAYED | MF_DISABLED)))
                run(binding.click);
        } else {
            run(binding.keyRuns);
        }
        // Used up even if the menu item is off, so the key does not reach the focused control and
        // do something else there.
        return true;
    }
    if (focused && isField(*focused)) {
        const form::ControlBinding* binding = form::bindingOf(focused->name);
        const form::Handler handler = !binding || pressed.ctrl || pressed.shift || pressed.alt
                                          ? nullptr
                                      : virtualKey == VK_NEXT  ? binding->pageDown
                                      : virtualKey == VK_PRIOR ? binding->pageUp
                                                               : nullptr;
        // With no page handler bound, the key is left to the edit.
        if (handler) {
            run(handler);
            return true;
        }
    }
    return false;
}

void TForm01::focusHelp()
{
    SetFocus(controlFor(form::Role::HelpPanel));
}

void TForm01::focusIfLost(Control field)
{
    // The switch handed the focus to the window itself (setShown).
    if (GetFocus() == m_window)
        SetFocus(viewControl(field));
}

void TForm01::focusLineNumber()
{
    SetFocus(viewControl(Control::LblZeile));
}

// Looks at key presses before they go to a control. True means the message is done and must not be
// dispatched as well, or the key would act twice.
bool TForm01::preTranslate(const MSG& message)
{
    const bool systemKey = message.message == WM_SYSKEYDOWN;
    if ((message.message != WM_KEYDOWN && !systemKey) || m_closing)
        return false;
    // Keys for another top-level window, such as a message box, are left alone.
    if (!message.hwnd || GetAncestor(message.hwnd, GA_ROOT) != m_window)
        return false;
    // With Alt held (and F10, which comes as a system key), only the key
    // table's own chords: the rest are Windows' (the menu's access keys,
    // Alt+F4).
    if (systemKey || GetKeyState(VK_MENU) < 0)
        return tableKey(message.wParam);
    if (tableKey(message.wParam))
        return true;
    // Ctrl chords that are not in the table belong to the control, such as Ctrl+C in a field.
    if (GetKeyState(VK_CONTROL) < 0)
        return false;
    HWND focus = GetFocus();
    if (message.wParam == VK_TAB) {
        moveFocus(GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    if (message.wParam == VK_RETURN && focus) {
        // A handler of the control's own goes before the click that Enter gives a button.
        if (const form::Handler enter = handlerOf(focus, &form::ControlBinding::enter)) {
            run(enter);
            return true;
        }
        const ControlEntry* entry = entryOf(focus);
        if (entry && entry->kind == Kind::Button) {
            // Enter clicks the focused button, as Space does.
            SendMessageW(focus, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

// One brush for each colour, made at first use and kept until the destructor. It can therefore be
// handed to Windows as the answer to WM_CTLCOLOR, and callers must not delete it.
HBRUSH TForm01::brush(COLORREF colour)
{
    auto it = m_brushes.find(colour);
    if (it == m_brushes.end())
        it = m_brushes.emplace(colour, CreateSolidBrush(colour)).first;
    return it->second;
}

LRESULT TForm01::colours(HDC dc, HWND window)
{
    const ControlEntry* entry = entryOf(window);
    COLORREF background = GetSysColor(COLOR_WINDOW);
    if (entry) {
        if (const form::LookStyle style = form::lookStyle(entry->look);
            style.fill == form::Fill::Fixed) {
            background = rgb(style.colour);
        } else if (entry->parent) {
            // A label stands on its panel's colour.
            const ControlEntry* panel = entryOf(control(entry->parent));
            background = panelColour(panel ? panel->look : Look::RaisedPanel);
        } else {
            // The Hex box stands on the teal client area.
            background = rgb(form::Teal);
        }
    }
    SetTextColor(dc, RGB(0, 0, 0));
    // The background colour fills behind the letters and the returned brush the rest of the
    // control, so both have to be the same.
    SetBkColor(dc, background);
    return reinterpret_cast<LRESULT>(brush(background));
}

void TForm01::paintPicture(HWND window, const ControlEntry& entry)
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    // Around the picture, the panel that holds it shows.
    const ControlEntry* panel = entry.parent ? entryOf(control(entry.parent)) : nullptr;
    FillRect(dc, &client, brush(panelColour(panel ? panel->look : Look::PicturePanel)));

    // A reference into the map, so the bitmap drawn below is stored. If drawing gave none, the
    // entry stays null and the next paint tries again.
    HBITMAP& picture = m_pictures[entry.picture];
    // Drawn the first time it shows, not at start-up.
    if (!picture)
        picture = drawPicture(entry.picture);
    const form::Size size = pictureSize(entry.picture);
    if (picture) {
        HDC source = CreateCompatibleDC(dc);
        // Made from the window's DC: a fresh memory DC holds a one-colour bitmap, and a canvas
        // compatible with that would have no colours.
        HBITMAP canvas = CreateCompatibleBitmap(dc, size.width, size.height);
        HGDIOBJ oldCanvas = SelectObject(source, canvas);
        HDC stored = CreateCompatibleDC(dc);
        HGDIOBJ oldStored = SelectObject(stored, picture);
        // The stored picture is copied to the canvas and the labels are drawn on the copy, so the
        // kept bitmap never carries texts from an earlier paint.
        BitBlt(source, 0, 0, size.width, size.height, stored, 0, 0, SRCCOPY);
        SelectObject(stored, oldStored);
        DeleteDC(stored);
        if (entry.picture == form::Picture::TextView && !m_closing) {
            std::array<std::string, LabelCount> labels;
            for (int i = 0; i < LabelCount; ++i)
                labels[static_cast<std::size_t>(i)] = text(labelControl(i));
            drawLabelPreview(source, ComposeFromTextView(labels, {}));
        }
        // HALFTONE averages pixels when the picture is stretched, and Windows wants the brush
        // origin set again after this mode is chosen.
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        // Composed at the picture's own size and enlarged in one step, labels included: 100 x 50
        // at 144 DPI is shown as 150 x 75.
        StretchBlt(dc, 0, 0, scaled(size.width), scaled(size.height), source, 0, 0, size.width,
                   size.height, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(source, oldCanvas);
        DeleteObject(canvas);
        DeleteDC(source);
    }
    EndPaint(window, &paint);
}

// EntryView ---------------------------------------------------------------

HWND TForm01::viewControl(Control which) const
{
    return control(form::identityOf(which).name);
}

std::string TForm01::text(Control field) const
{
    HWND window = viewControl(field);
    // Room for the closing null, which GetWindowTextW writes but does not count; the resize cuts
    // the string to what was copied. The result is in Windows-1252 bytes, as setText takes them.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return toWindows1252(text);
}

void TForm01::setText(Control field, const std::string& text)
{
    SetWindowTextW(viewControl(field), fromWindows1252(text).c_str());
}

bool TForm01::hexState() const
{
    return SendMessageW(controlFor(form::Role::HexBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm01::setHexState(bool set)
{
    // Writing the state the box already has runs no toggle.
    if (hexState() == set)
        return;
    // Setting the state sends no click: the toggle runs here, so that an
    // error in it ends the operation that wrote the state.
    SendMessageW(controlFor(form::Role::HexBox), BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
    // The box is set before this call, so hexState() already gives the new state inside the
    // toggle.
    m_behaviour->lines().ToggleHex();
}

void TForm01::setShown(Control which, bool shown)
{
    HWND window = viewControl(which);
    // Saved and put back instead of simply cleared, so a call from within another switch does not
    // end the outer one's protection.
    const bool wasSwitching = m_switchingView;
    m_switchingView = true;
    // A field that disappears under the caret hands the focus to the window
    // itself, not to the next field, which may lie hidden under the hex
    // panel: keys typed next then change nothing that cannot be seen.
    HWND focus = GetFocus();
    if (!shown && focus && (focus == window || IsChild(window, focus)))
        SetFocus(m_window);
    ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
    // This panel covers the label fields without hiding them, so they need treatment of their own.
    if (which == Control::Panel3)
        coverLabelFields(shown);
    markCovered();
    m_switchingView = wasSwitching;
}

void TForm01::coverLabelFields(bool covered)
{
    // Read by takesTab, which skips the covered fields from now on. Uncovering needs nothing more,
    // since the focus is not moved back here.
    m_labelsCovered = covered;
    if (!covered)
        return;
    HWND focus = GetFocus();
    const ControlEntry* entry = entryOf(focus);
    const form::ControlBinding* binding = entry ? form::bindingOf(entry->name) : nullptr;
    if (binding && binding->coveredByHexPanel)
        SetFocus(m_window);
}

void TForm01::selectAllLineNumber()
{
    SendMessageW(viewControl(Control::LblZeile), EM_SETSEL, 0, -1);
}

// FormView ----------------------------------------------------------------

void TForm01::setPortList(const std::vector<form::PortEntry>& entries, int selected)
{
    HWND list = controlFor(form::Role::PortList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const form::PortEntry& entry : entries)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fromUtf8(entry.text).c_str()));
    // Selecting by message sends no notification, so filling the list does not run the change
    // handler. An index of -1 leaves nothing selected.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int TForm01::selectedPort() const
{
    const LRESULT selected = SendMessageW(controlFor(form::Role::PortList), CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void TForm01::setPortListEnabled(bool enabled)
{
    EnableWindow(controlFor(form::Role::PortList), enabled);
}

void TForm01::setSendControls(bool enabled)
{
    // The role covers buttons and menu items alike: a name with a window is enabled as a control,
    // otherwise as an item. Greying the item also turns off its key in tableKey.
    for (const form::Identity* identity : form::identitiesFor(form::Role::Send)) {
        if (HWND window = control(identity->name))
            EnableWindow(window, enabled);
        else if (const UINT id = menuItemId(identity->name))
            EnableMenuItem(m_menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

void TForm01::setHelpShown(bool shown)
{
    HWND memo = controlFor(form::Role::HelpPanel);
    if (shown && !m_helpFilled) {
        // The help text is laid out the first time the panel shows.
        m_helpFilled = true;
        std::string lines;
        // A multi-line edit breaks lines at CR LF; a bare LF would not do.
        for (const std::string& line : form::helpLines())
            lines += line + "\r\n";
        SetWindowTextW(memo, fromUtf8(lines).c_str());
    }
    for (const form::Identity* identity : form::identitiesFor(form::Role::HelpToggle)) {
        if (const UINT id = menuItemId(identity->name))
            CheckMenuItem(m_menu, id, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
    }
    ShowWindow(memo, shown ? SW_SHOW : SW_HIDE);
    markCovered();
}

void TForm01::setBusy(bool busy)
{
    // The flag keeps the cursor for later mouse moves through WM_SETCURSOR, and the call after it
    // changes the cursor at once, even if the mouse does not move.
    m_busy = busy;
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
    // Painted now, the controls too, before the UI thread waits: what a box
    // that just closed covered is drawn again rather than left standing.
    if (busy)
        RedrawWindow(m_window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TForm01::setCaption(const std::string& caption)
{
    SetWindowTextW(m_window, fromUtf8(caption).c_str());
}

void TForm01::closeWindow()
{
    // Takes the same way as the close box, so FormClose may still keep the window open. Sent, so
    // the answer is settled when this returns.
    SendMessageW(m_window, WM_CLOSE, 0, 0);
}

void TForm01::endProgram()
{
    // WM_QUIT comes once the messages already waiting are handled.
    PostQuitMessage(0);
}

void TForm01::gatherPortNotice()
{
    // Posted, so the caller does not wait for the window. handle() then starts the delay, and a
    // burst of notices ends in one call of portsChanged.
    PostMessageW(m_window, PortNoticeMessage, 0, 0);
}

} // namespace korvan::win32
