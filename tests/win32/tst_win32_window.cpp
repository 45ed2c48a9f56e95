// The Windows editor window over a scripted winmm, recording prompts and a
// port memory of its own: the controls that the layout table builds, the
// window's side of the entry fields, the keys it handles, and the bindings of
// its controls and menu to the shared behaviour.

#include "win32/Korvanp.h"
#include "win32/Text.h"
#include "win32/Win32MessageWindows.h"
#include "win32/Win32Prompts.h"

#include "FakeWinmm.h"
#include "form/FormAccess.h"
#include "form/FormBehaviour.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "form/FormPlace.h"
#include "lines/TextLine.h"
#include "midihost/winmm/WinmmMidiSystem.h"
#include "prompts/Prompts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <oleacc.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace korvan;
using namespace korvan::win32;

namespace {

class RecordingPrompts : public Prompts {
public:
    void information(const std::string& text) override { shown.push_back("information: " + text); }
    void warning(const std::string& text) override { shown.push_back("warning: " + text); }
    void defaultError(const std::string& message) override { shown.push_back("error: " + message); }
    std::string openFileName(const FileDialogRequest&) override { return {}; }
    std::string saveFileName(const FileDialogRequest&) override { return {}; }
    Answer askYesNoCancel(const std::string& text) override
    {
        shown.push_back("question: " + text);
        if (answers.empty())
            return Answer::Cancel;
        const Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<std::string> shown;
    std::vector<Answer> answers; // Cancel once they run out
};

// Holds the remembered port in a field, so that these tests neither read nor change the registry.
class MemoryPortMemory : public form::PortMemory {
public:
    std::string rememberedPort() override { return name; }
    void rememberPort(const std::string& chosen) override { name = chosen; }
    std::string name;
};

std::wstring windowText(HWND window)
{
    // The reported length excludes the terminator, hence one more for the buffer; the resize then
    // trims to the count actually copied, which is 0 for an empty text.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

WinmmOutCaps device(const std::u16string& name)
{
    WinmmOutCaps caps;
    caps.szPname = name;
    return caps;
}

class EditorWindowTest : public ::testing::Test {
protected:
    void make()
    {
        system = std::make_unique<WinmmMidiSystem>(std::make_unique<test::FakeWinmm::Api>(fake),
                                                   std::chrono::milliseconds(50));
        window = std::make_unique<TForm01>(prompts, *system, memory, messageWindows);
        window->show(SW_SHOWNOACTIVATE);
    }
    HWND control(const char* name) const { return window->control(name); }
    std::string focusName() const
    {
        HWND focus = GetFocus();
        for (const form::ControlEntry& entry : form::formControls()) {
            if (entry.kind != form::Kind::MdiClient && control(entry.name) == focus)
                return entry.name;
        }
        return focus == window->handle() ? "window" : "?";
    }
    void key(WPARAM virtualKey)
    {
        MSG message{GetFocus(), WM_KEYDOWN, virtualKey, 0, 0, {}};
        ASSERT_TRUE(window->preTranslate(message));
    }
    void menu(const char* name)
    {
        SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(window->menuItemId(name), 0), 0);
    }

    test::FakeWinmm fake;
    std::unique_ptr<WinmmMidiSystem> system;
    Win32MessageWindows messageWindows;
    RecordingPrompts prompts;
    MemoryPortMemory memory;
    std::unique_ptr<TForm01> window;
};

TEST_F(EditorWindowTest, StartUpWithoutADeviceSaysSoAndBuildsTheTablesControls)
{
    make();
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"information: No MIDI devices detected."});
    EXPECT_EQ(windowText(window->handle()), L"Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION);
    EXPECT_FALSE(IsWindowEnabled(control("B_SendText")));
    EXPECT_EQ(windowText(control("LblZeile")), L"1");

    const UINT dpi = GetDpiForWindow(window->handle());
    for (const form::ControlEntry& entry : form::formControls()) {
        if (entry.kind == form::Kind::MdiClient)
            continue;
        HWND made = control(entry.name);
        ASSERT_NE(made, nullptr) << entry.name;
        RECT place{};
        GetWindowRect(made, &place);
        MapWindowPoints(nullptr, GetParent(made), reinterpret_cast<POINT*>(&place), 2);
        const auto scaled = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
        // Each edge at its scaled place, so that fields side by side stay so.
        EXPECT_EQ(place.left, scaled(entry.geometry.x)) << entry.name;
        EXPECT_EQ(place.top, scaled(entry.geometry.y)) << entry.name;
        const int width =
            scaled(entry.geometry.x + entry.geometry.width) - scaled(entry.geometry.x);
        if (entry.kind == form::Kind::Label || entry.kind == form::Kind::CheckBox) {
            // Grown to the right where the text needs more at this DPI.
            EXPECT_GE(place.right - place.left, width) << entry.name;
        } else {
            EXPECT_EQ(place.right - place.left, width) << entry.name;
        }
        if (entry.kind != form::Kind::ComboBox) {
            // A drop-down list's height counts its open list too.
            EXPECT_EQ(place.bottom - place.top,
                      scaled(entry.geometry.y + entry.geometry.height) - scaled(entry.geometry.y))
                << entry.name;
        }
        // Label2 lies beneath the client area and is never seen.
        const bool seen = entry.shown && std::string(entry.name) != "Label2";
        EXPECT_EQ(IsWindowVisible(made) != FALSE, seen) << entry.name;
    }
    RECT client{};
    GetClientRect(window->handle(), &client);
    EXPECT_EQ(client.right, MulDiv(form::FormClientSize.width, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom, MulDiv(form::FormClientSize.height, static_cast<int>(dpi), 96));
}

// The frame lies in the monitor's work area. Where the table's size fits,
// nothing scrolls; where it does not (192 DPI on 1280 x 800), the client
// area scrolls and every control can be brought into sight with the scroll
// bars, and the control that takes the focus comes into sight by itself.
TEST_F(EditorWindowTest, TheWindowFitsItsScreenAndEveryControlCanBeReached)
{
    make();
    HWND handle = window->handle();
    RECT frame{};
    GetWindowRect(handle, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top);
    EXPECT_LE(frame.right, work.right);
    EXPECT_LE(frame.bottom, work.bottom);

    const int dpi = static_cast<int>(GetDpiForWindow(handle));
    RECT client{};
    GetClientRect(handle, &client);
    const bool fits = client.right >= MulDiv(form::FormClientSize.width, dpi, 96) &&
                      client.bottom >= MulDiv(form::FormClientSize.height, dpi, 96);
    const LONG style = GetWindowLongW(handle, GWL_STYLE);
    EXPECT_EQ((style & (WS_HSCROLL | WS_VSCROLL)) != 0, !fits) << "at " << dpi << " DPI";

    auto placeOf = [&](HWND control) {
        RECT place{};
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, handle, reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    auto inSight = [&](HWND control) {
        const RECT place = placeOf(control);
        return place.left >= 0 && place.top >= 0 && place.right <= client.right &&
               place.bottom <= client.bottom;
    };
    for (const char* name :
         {"Button1", "B_SaveTextFile", "B_SendText", "Button2", "CHex", "LblZeile", "SpinButton1",
          "Lbl1", "Lbl10", "pnlColumnHeading", "Panel1", "Panel2"}) {
        SCOPED_TRACE(name);
        HWND made = control(name);
        // The thumbs dragged to where the control lies in the whole area.
        const RECT place = placeOf(made);
        const int x = GetScrollPos(handle, SB_HORZ) + place.left;
        const int y = GetScrollPos(handle, SB_VERT) + place.top;
        SendMessageW(handle, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, x), 0);
        SendMessageW(handle, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, y), 0);
        EXPECT_TRUE(inSight(made));
    }
    SendMessageW(handle, WM_HSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    SendMessageW(handle, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    for (const char* name : {"Button2", "LblZeile", "Lbl10", "B_SaveTextFile", "Lbl1"}) {
        SCOPED_TRACE(name);
        SetFocus(control(name));
        EXPECT_TRUE(inSight(control(name)));
    }
}

// What a box of the thread showed, read while it is open; then it is closed.
struct SeenBox {
    HWND box = nullptr;
    std::wstring caption;
    RECT frame{};
    RECT client{};
    std::vector<RECT> children; // in the box's client area
    int needed = 0;             // for the caption, in the system's caption font
};
thread_local SeenBox* t_seen = nullptr;

BOOL CALLBACK findBox(HWND window, LPARAM found)
{
    wchar_t className[16]{};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK readBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findBox, reinterpret_cast<LPARAM>(&box));
    if (!box || !t_seen)
        return;
    KillTimer(nullptr, timer);
    SeenBox& seen = *t_seen;
    seen.box = box;
    seen.caption = windowText(box);
    GetWindowRect(box, &seen.frame);
    GetClientRect(box, &seen.client);
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        seen.children.push_back(place);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = GetDC(box);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, seen.caption.c_str(), static_cast<int>(seen.caption.size()), &extent);
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    DeleteObject(font);
    seen.needed = form::captionRoom(extent.cx, text.tmHeight);
    PostMessageW(box, WM_CLOSE, 0, 0);
}

// The system sizes a box for its text and buttons: a box with a long
// caption and a short text is widened until the caption fits in the title
// bar, its controls moved along and all still inside it.
TEST(Win32Boxes, ABoxIsWideEnoughForItsCaption)
{
    const struct {
        const char* name;
        void (*open)(Win32Prompts&);
        const wchar_t* caption;
    } cases[] = {
        {"question", [](Win32Prompts& p) { p.askYesNoCancel("Save changes to the lines?"); },
         L"Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION},
        {"default error", [](Win32Prompts& p) { p.defaultError("x"); },
         L"Ostrel-midi Korvan Text Editor  V" KORVAN_VERSION},
        {"short caption", [](Win32Prompts& p) { p.information("No MIDI devices detected."); },
         L"Information"},
    };
    // A quit that an earlier test's window posted would end the box at once.
    MSG waiting{};
    while (PeekMessageW(&waiting, nullptr, 0, 0, PM_REMOVE)) {
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        t_seen = &seen;
        Win32Prompts prompts;
        SetTimer(nullptr, 0, 100, &readBox);
        c.open(prompts);
        t_seen = nullptr;
        ASSERT_NE(seen.box, nullptr);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_GE(seen.frame.right - seen.frame.left, seen.needed);
        for (const RECT& child : seen.children) {
            EXPECT_GE(child.left, 0);
            EXPECT_LE(child.right, seen.client.right);
        }
    }
}

TEST_F(EditorWindowTest, ThePortListShowsTheDevicesAndOpensTheFirst)
{
    fake.setDevices({device(u"KORVAN \u03A9 Port"), device(u"Second")});
    make();
    EXPECT_TRUE(prompts.shown.empty());
    HWND list = control("cmbOutput");
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    // CB_GETLBTEXT is told no buffer size, so the array must be longer than the longest name
    // listed here.
    wchar_t first[64]{};
    SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(std::wstring(first), L"KORVAN \u03A9 Port");
    EXPECT_TRUE(IsWindowEnabled(list));
    EXPECT_TRUE(IsWindowEnabled(control("B_SendText")));
}

TEST_F(EditorWindowTest, EveryByteSurvivesTheEditControls)
{
    make();
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    window->setText(Control::LblHex, all);
    EXPECT_EQ(window->text(Control::LblHex), all);
}

TEST_F(EditorWindowTest, ALoadedNulSurvivesEditingAnotherFieldAndShowsAsAStandIn)
{
    make();
    // Lbl1 holds "Nu", NUL, "l1" and two NULs; Lbl2 two NULs and "xyz".
    const std::string loaded =
        PadTo(std::string("Nu\0l1\0\0", 7) + std::string("\0\0xyz", 5), LineWidth);
    window->behaviour().lines().loadLines({TextLine::fromText(loaded)}, 1);
    EXPECT_EQ(windowText(control("Lbl1")), L"Nu\u2400l1\u2400\u2400");
    EXPECT_EQ(windowText(control("Lbl2")), L"\u2400\u2400xyz");
    // Another field edited by keys, then left: the line is stored.
    HWND other = control("Lbl6");
    SetFocus(other);
    for (const wchar_t c : std::wstring(L"Vol"))
        SendMessageW(other, WM_CHAR, c, 1);
    SetFocus(control("Lbl7"));
    std::string expected = loaded;
    expected.replace(34, 3, "Vol");
    EXPECT_EQ(window->behaviour().lines().lineTable().line(1).toString(), expected);
}

TEST_F(EditorWindowTest, AFieldRefusesWhatTheCodePageLacksAndTakesTheRest)
{
    make();
    HWND field = control("Lbl1");
    SetFocus(field);
    // The expected strings are cumulative: the field is not cleared between steps, so a refused
    // key must leave the earlier text as it was.
    const std::vector<std::pair<std::vector<wchar_t>, std::string>> keys{
        {{L'a'}, "a"},
        {{L'\u03A9'}, "a"},          // refused
        {{L'\u20AC'}, "a\x80"},      // the euro sign is byte 0x80
        {{0xD83C, 0xDFB9}, "a\x80"}, // a pair beyond the BMP: refused whole
        {{L'\u00E4'}, "a\x80\xE4"},
    };
    for (const auto& [units, expected] : keys) {
        // A character beyond the BMP arrives as two WM_CHAR messages, one for each surrogate; the
        // text is checked after both.
        for (const wchar_t unit : units)
            SendMessageW(field, WM_CHAR, unit, 1);
        EXPECT_EQ(window->text(Control::Lbl1), expected);
    }
}

TEST_F(EditorWindowTest, TabFollowsTheTablesOrderAndSkipsWhatTheHexPanelCovers)
{
    fake.setDevices({device(u"Port")});
    make();
    // Presses Tab from Button1 until the focus comes back there and returns the names passed on
    // the way. The number of tab stops bounds the loop, so a focus that never returns cannot hang
    // the test.
    auto walk = [this] {
        SetFocus(control("Button1"));
        std::vector<std::string> order{focusName()};
        for (std::size_t i = 1; i < form::tabOrder().size(); ++i) {
            key(VK_TAB);
            if (focusName() == order.front())
                break;
            order.push_back(focusName());
        }
        return order;
    };
    // Lbl11 and LblHex are hidden in the text view.
    EXPECT_EQ(walk(),
              (std::vector<std::string>{"Button1", "Lbl1", "Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6",
                                        "Lbl7", "Lbl8", "Lbl9", "Lbl10", "B_SendText",
                                        "B_SaveTextFile", "CHex", "Button2", "cmbOutput"}));
    SendMessageW(control("CHex"), BM_CLICK, 0, 0);
    // The second walk makes sense only in the hex view, so the test stops here if the click did
    // not switch to it.
    ASSERT_TRUE(window->hexState());
    // The hex view hides Lbl1, Lbl9 and Lbl10; the panel covers the rest.
    EXPECT_EQ(walk(), (std::vector<std::string>{"Button1", "B_SendText", "B_SaveTextFile", "CHex",
                                                "Button2", "cmbOutput", "LblHex"}));
}

TEST_F(EditorWindowTest, TheMenuAndTheSpinButtonRunTheBehavioursHandlers)
{
    make();
    prompts.shown.clear();
    menu("Help1");
    EXPECT_TRUE(IsWindowVisible(control("Memo1")));
    EXPECT_TRUE(GetMenuState(GetMenu(window->handle()), window->menuItemId("Help1"), MF_BYCOMMAND) &
                MF_CHECKED);
    EXPECT_EQ(windowText(control("Memo1")).substr(0, 26), L"*** Korvan Text Editor ***");
    menu("Help1");
    EXPECT_FALSE(IsWindowVisible(control("Memo1")));

    menu("About1");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].rfind("information: Ostrel-midi Korvan Text Editor", 0), 0u);

    // A click on the upper arrow: press and release over it.
    HWND spin = control("SpinButton1");
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(spin, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(window->behaviour().lines().CurrentLine(), 2);
    EXPECT_EQ(windowText(control("LblZeile")), L"2");
    // Released off the arrow: nothing.
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(spin, WM_LBUTTONUP, 0, MAKELPARAM(2, 200));
    EXPECT_EQ(window->behaviour().lines().CurrentLine(), 2);
    // The lower arrow.
    RECT area{};
    GetClientRect(spin, &area);
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, area.bottom - 2));
    SendMessageW(spin, WM_LBUTTONUP, 0, MAKELPARAM(2, area.bottom - 2));
    EXPECT_EQ(window->behaviour().lines().CurrentLine(), 1);
    EXPECT_TRUE(prompts.shown.size() == 1u);
}

// Holds Ctrl (in this thread's key state) for the length of a scope.
class HeldControl {
public:
    HeldControl()
    {
        GetKeyboardState(m_keys);
        BYTE held[256];
        GetKeyboardState(held);
        held[VK_CONTROL] = 0x80;
        SetKeyboardState(held);
    }
    ~HeldControl() { SetKeyboardState(m_keys); }
    HeldControl(const HeldControl&) = delete;
    HeldControl& operator=(const HeldControl&) = delete;

private:
    BYTE m_keys[256]{};
};

// Typed and not saved: the close box (and File > Exit, Alt+F4, which close
// it the same way) and the session's end ask first; Cancel keeps the window,
// No lets it go, and a session end that goes on asks nothing more.
TEST_F(EditorWindowTest, UnsavedLinesAreAskedAboutBeforeTheWindowGoes)
{
    make();
    prompts.shown.clear();
    SetWindowTextW(control("Lbl1"), L"Edit");
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window->handle()));
    EXPECT_EQ(SendMessageW(window->handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    EXPECT_EQ(prompts.shown, (std::vector<std::string>{"question: Save changes to the lines?",
                                                       "question: Save changes to the lines?"}));
    EXPECT_EQ(windowText(control("Lbl1")), L"Edit");

    prompts.answers = {Answer::No};
    EXPECT_EQ(SendMessageW(window->handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window->handle()));
    EXPECT_EQ(prompts.shown.size(), 3u);
    // The quit that the closed window posted ends no other test.
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// The keys of the key table: Page Down and Up in a field step lines (the
// field stored first), Ctrl+L goes into the line number, the menu's
// shortcuts run its items and stand beside its captions.
TEST_F(EditorWindowTest, KeysStepLinesAndRunTheMenu)
{
    make();
    prompts.shown.clear();
    SetFocus(control("Lbl3"));
    SetWindowTextW(control("Lbl3"), L"Pan");
    key(VK_NEXT);
    EXPECT_EQ(windowText(control("LblZeile")), L"2");
    EXPECT_EQ(window->behaviour().lines().lineTable().line(1).toString().substr(14, 7), "Pan    ");
    key(VK_PRIOR);
    EXPECT_EQ(windowText(control("LblZeile")), L"1");
    EXPECT_EQ(windowText(control("Lbl3")), L"Pan");
    {
        HeldControl ctrl;
        key('L');
        EXPECT_EQ(focusName(), "LblZeile");
        EXPECT_EQ(SendMessageW(control("LblZeile"), EM_GETSEL, 0, 0), MAKELRESULT(0, 1));
        // Send now is off without a port: its key does nothing.
        key(VK_RETURN);
        EXPECT_EQ(prompts.shown, std::vector<std::string>{});
    }
    key(VK_F1);
    EXPECT_TRUE(IsWindowVisible(control("Memo1")));

    wchar_t caption[64]{};
    GetMenuStringW(GetMenu(window->handle()), window->menuItemId("SendMIDI1"), caption, 64,
                   MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"&Send now\tCtrl+Enter");
    GetMenuStringW(GetMenu(window->handle()), window->menuItemId("Open1"), caption, 64,
                   MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"&Open\tCtrl+O");
}

// A file named on the command line (or dropped) loads as Load does; the
// question comes first over unsaved lines.
TEST_F(EditorWindowTest, AFileFromOutsideLoadsAsLoadDoes)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("korvan-win32-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::ofstream(file, std::ios::binary)
        << std::string(72, ' ').replace(0, 5, "Drums") << " 1\r\n";
    make();
    prompts.shown.clear();
    SetWindowTextW(control("Lbl1"), L"Edit");
    window->openFile(file.wstring());
    EXPECT_EQ(windowText(control("Lbl1")), L"Edit"); // Cancel
    prompts.answers = {Answer::No};
    window->openFile(file.wstring());
    EXPECT_EQ(windowText(control("Lbl1")), L"Drums");
    EXPECT_EQ(prompts.shown.size(), 2u);

    // Dropped from the shell: a DROPFILES block with the name in UTF-16.
    SetWindowTextW(control("Lbl1"), L"Edit");
    prompts.answers = {Answer::No};
    const std::wstring name = file.wstring();
    const SIZE_T bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    ASSERT_NE(block, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    name.copy(reinterpret_cast<wchar_t*>(drop + 1), name.size());
    GlobalUnlock(block);
    SendMessageW(window->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    EXPECT_EQ(windowText(control("Lbl1")), L"Drums");
    EXPECT_EQ(prompts.shown.size(), 3u);
    std::filesystem::remove(file);
}

// The control with the focus gets the focus frame around it, on top of the
// window; it follows the focus and goes with a control that is hidden.
TEST_F(EditorWindowTest, TheFocusFrameFollowsTheFocus)
{
    make();
    HWND frame = FindWindowExW(window->handle(), nullptr, L"KorvanFocusFrame", nullptr);
    ASSERT_NE(frame, nullptr);
    const int width = MulDiv(3, static_cast<int>(GetDpiForWindow(window->handle())), 96);
    for (const char* name : {"Lbl3", "CHex", "Button2", "LblZeile"}) {
        SCOPED_TRACE(name);
        SetFocus(control(name));
        ASSERT_TRUE(IsWindowVisible(frame));
        RECT around{};
        RECT framed{};
        GetWindowRect(control(name), &around);
        GetWindowRect(frame, &framed);
        InflateRect(&around, width, width);
        EXPECT_TRUE(EqualRect(&around, &framed));
        EXPECT_EQ(GetWindow(window->handle(), GW_CHILD), frame); // on top
    }
    SetFocus(control("Lbl9"));
    SendMessageW(control("CHex"), BM_CLICK, 0, 0); // the hex view hides Lbl9
    EXPECT_FALSE(IsWindowVisible(frame));
}

// At any DPI (the test runs at 96 and, through KORVAN_WINE_DPI, at 144) the
// text of every label and check box that shows fits in its control.
TEST_F(EditorWindowTest, NoTextOfTheLayoutIsCut)
{
    make();
    for (const form::ControlEntry& entry : form::formControls()) {
        if ((entry.kind != form::Kind::Label && entry.kind != form::Kind::CheckBox) ||
            !*entry.text || std::string(entry.name) == "Label2") // the ruler is never seen
            continue;
        SCOPED_TRACE(entry.name);
        HWND made = control(entry.name);
        HDC dc = GetDC(made);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(made, WM_GETFONT, 0, 0)));
        const std::wstring text = windowText(made);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(made, dc);
        RECT client{};
        GetClientRect(made, &client);
        const int box = entry.kind == form::Kind::CheckBox
                            ? GetSystemMetricsForDpi(SM_CXMENUCHECK, GetDpiForWindow(made))
                            : 0;
        EXPECT_LE(extent.cx + box, client.right) << "at " << GetDpiForWindow(made) << " DPI";
    }
}

// The annotation service as the window sees it: each name and description
// given, by control, and the controls whose annotations were taken back.
// Registered in the test's apartment for the system's class, so that the
// window's CoCreateInstance gets it.
class RecordingAccPropServices : public IAccPropServices, public IClassFactory {
public:
    struct Given {
        std::wstring name;
        std::wstring description;
        bool clientObject = true; // given for OBJID_CLIENT, CHILDID_SELF
    };
    std::map<HWND, Given> given;
    std::vector<HWND> cleared;
    std::map<HWND, long> roles;  // given and not taken back
    std::map<HWND, long> states; // given and not taken back

    // IUnknown (a single object for both interfaces; it lives in the test)
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IAccPropServices))
            *object = static_cast<IAccPropServices*>(this);
        else if (IsEqualIID(iid, IID_IClassFactory))
            *object = static_cast<IClassFactory*>(this);
        else
            return *object = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }
    // IClassFactory
    HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return outer ? CLASS_E_NOAGGREGATION : QueryInterface(iid, object);
    }
    HRESULT WINAPI LockServer(BOOL) override { return S_OK; }
    // IAccPropServices: the calls the window makes
    HRESULT WINAPI SetHwndPropStr(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp,
                                  LPCWSTR str) override
    {
        Given& entry = given[hwnd];
        entry.clientObject = entry.clientObject && idObject == static_cast<DWORD>(OBJID_CLIENT) &&
                             idChild == CHILDID_SELF;
        if (IsEqualGUID(idProp, PROPID_ACC_NAME))
            entry.name = str;
        else if (IsEqualGUID(idProp, PROPID_ACC_DESCRIPTION))
            entry.description = str;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT WINAPI ClearHwndProps(HWND hwnd, DWORD idObject, DWORD idChild, const MSAAPROPID* props,
                                  int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (IsEqualGUID(props[i], PROPID_ACC_STATE))
                states.erase(hwnd);
            else if (IsEqualGUID(props[i], PROPID_ACC_ROLE))
                roles.erase(hwnd);
        }
        const bool both = count == 2 && IsEqualGUID(props[0], PROPID_ACC_NAME) &&
                          IsEqualGUID(props[1], PROPID_ACC_DESCRIPTION);
        // Taken back while the control still exists, for what was given.
        if (both && IsWindow(hwnd) && idObject == static_cast<DWORD>(OBJID_CLIENT) &&
            idChild == CHILDID_SELF)
            cleared.push_back(hwnd);
        return S_OK;
    }
    // The rest is not for the window.
    HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                 AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHwndProp(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp,
                               VARIANT value) override
    {
        if (idObject != static_cast<DWORD>(OBJID_CLIENT) || idChild != CHILDID_SELF ||
            value.vt != VT_I4)
            return E_INVALIDARG;
        if (IsEqualGUID(idProp, PROPID_ACC_ROLE))
            roles[hwnd] = value.lVal;
        else if (IsEqualGUID(idProp, PROPID_ACC_STATE))
            states[hwnd] = value.lVal;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                     AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                      AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override
    {
        return E_NOTIMPL;
    }
};

// The name and the description that MSAA gives for a window's client object.
struct ReadBack {
    HRESULT found = E_FAIL;
    std::wstring name;
    std::wstring description;
};

// (The interface's id by __uuidof: mingw-w64's oleacc and uuid libraries
// both define IID_IAccessible, and a program that needs the second for the
// annotation service's ids cannot link the first.)
ReadBack readAccessible(HWND window)
{
    ReadBack read;
    IAccessible* accessible = nullptr;
    read.found =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(read.found) || !accessible)
        return read;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (accessible->get_accName(self, &text) == S_OK && text)
        read.name = text;
    SysFreeString(text);
    text = nullptr;
    if (accessible->get_accDescription(self, &text) == S_OK && text)
        read.description = text;
    SysFreeString(text);
    accessible->Release();
    return read;
}

// Joins the test's thread to a single-threaded apartment, as the editor's
// window does.
class ComApartment {
public:
    ComApartment() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (m_joined)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_joined;
};

// Every control is given its name and description from the access table,
// for its client object, and they are taken back while the window goes.
TEST_F(EditorWindowTest, EveryControlIsGivenItsAccessibleNameAndDescription)
{
    ComApartment apartment;
    RecordingAccPropServices services;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_AccPropServices, static_cast<IClassFactory*>(&services),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    make();
    std::vector<HWND> annotated;
    for (const form::ControlEntry& entry : form::formControls()) {
        if (entry.kind == form::Kind::MdiClient)
            continue;
        SCOPED_TRACE(entry.name);
        const std::wstring name = fromUtf8(form::accessibleName(entry));
        const std::wstring description = fromUtf8(form::accessibleDescription(entry));
        const auto it = services.given.find(control(entry.name));
        if (name.empty() && description.empty()) {
            EXPECT_EQ(it, services.given.end());
            continue;
        }
        ASSERT_NE(it, services.given.end());
        EXPECT_EQ(it->second.name, name);
        EXPECT_EQ(it->second.description, description);
        EXPECT_TRUE(it->second.clientObject);
        annotated.push_back(it->first);
    }
    EXPECT_EQ(services.given.size(), annotated.size()); // nothing else annotated
    // The fields that the number alone tells apart, as the table spells them.
    EXPECT_EQ(services.given[control("Lbl1")].name, L"Label 1");
    EXPECT_EQ(services.given[control("Lbl10")].name, L"Label 10");
    EXPECT_EQ(services.given[control("LblZeile")].name, L"Line number");

    EXPECT_TRUE(services.cleared.empty());
    window.reset();
    CoRevokeClassObject(cookie);
    std::sort(annotated.begin(), annotated.end());
    std::sort(services.cleared.begin(), services.cleared.end());
    EXPECT_EQ(services.cleared, annotated);
}

// What the user cannot see, a screen reader is not told of: a shown control
// beneath another is annotated invisible, and given its own state back when
// it comes out; the spin button says it is one, and descriptions come
// without the blank at the end of a hint.
TEST_F(EditorWindowTest, AScreenReaderIsToldOfWhatShowsAndOfTheSpinButton)
{
    ComApartment apartment;
    RecordingAccPropServices services;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_AccPropServices, static_cast<IClassFactory*>(&services),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    make();
    EXPECT_EQ(services.given[control("SpinButton1")].name, L"Line number");
    EXPECT_EQ(services.given[control("CHex")].description, L"Toggle text or hex interpretation");
    EXPECT_EQ(services.roles[control("SpinButton1")], ROLE_SYSTEM_SPINBUTTON);

    auto invisible = [&] {
        std::set<std::string> names;
        for (const auto& [hwnd, state] : services.states) {
            if (state & STATE_SYSTEM_INVISIBLE)
                for (const form::ControlEntry& entry : form::formControls())
                    if (entry.kind != form::Kind::MdiClient && control(entry.name) == hwnd)
                        names.insert(entry.name);
        }
        return names;
    };
    EXPECT_EQ(invisible(), (std::set<std::string>{"Image_Hex"}));
    SendMessageW(control("CHex"), BM_CLICK, 0, 0);
    ASSERT_TRUE(window->hexState());
    EXPECT_EQ(invisible(),
              (std::set<std::string>{"Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7", "Lbl8"}));
    menu("Help1");
    EXPECT_EQ(invisible(), (std::set<std::string>{"Lbl2", "Lbl3", "Lbl4", "Lbl5", "Lbl6", "Lbl7",
                                                  "Lbl8", "Panel2"}));
    SendMessageW(control("CHex"), BM_CLICK, 0, 0);
    menu("Help1");
    EXPECT_EQ(invisible(), (std::set<std::string>{"Image_Hex"}));

    window.reset();
    CoRevokeClassObject(cookie);
    EXPECT_TRUE(services.roles.empty());
    EXPECT_TRUE(services.states.empty());
}

// What a screen reader reads back through MSAA. Where the system's oleacc
// does not let a dynamic annotation through (wine's SetHwndPropStr answers
// E_NOTIMPL), what is left to show is that each control has an object to
// ask and that a button says its caption; the table's names are skipped.
TEST_F(EditorWindowTest, AScreenReaderReadsTheTablesNamesBack)
{
    ComApartment apartment;
    make();
    // A window of the test's own, annotated by the system's service: whether
    // this system reads dynamic annotations back at all.
    HWND probe = CreateWindowExW(0, L"STATIC", L"own text", WS_CHILD, 0, 0, 10, 10,
                                 window->handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(probe, nullptr);
    IAccPropServices* services = nullptr;
    HRESULT given = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IAccPropServices, reinterpret_cast<void**>(&services));
    if (SUCCEEDED(given))
        given = services->SetHwndPropStr(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                         PROPID_ACC_NAME, L"annotated");
    const ReadBack probed = readAccessible(probe);
    if (services) {
        services->ClearHwndProps(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                 &PROPID_ACC_NAME, 1);
        services->Release();
    }
    DestroyWindow(probe);

    const struct {
        const char* control;
        const wchar_t* name;
    } cases[] = {
        {"Lbl1", L"Label 1"},
        {"Lbl10", L"Label 10"},
        {"LblZeile", L"Line number"},
        {"cmbOutput", L"MIDI Out Device"},
        {"B_SendText", L"Send to MIDI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const ReadBack read = readAccessible(control(c.control));
        // Each control has an object for a screen reader to ask.
        ASSERT_EQ(read.found, S_OK);
        // A button's name is its caption, annotated or not.
        if (probed.name == L"annotated" || windowText(control(c.control)) == c.name) {
            EXPECT_EQ(read.name, c.name);
        }
        if (probed.name != L"annotated")
            continue;
        const form::ControlEntry* entry = nullptr;
        for (const form::ControlEntry& candidate : form::formControls())
            if (std::string(candidate.name) == c.control)
                entry = &candidate;
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(read.description, fromUtf8(form::accessibleDescription(*entry)));
    }
    if (probed.name != L"annotated")
        GTEST_SKIP() << "this system's oleacc does not read dynamic annotations back "
                        "(SetHwndPropStr: 0x"
                     << std::hex << static_cast<unsigned long>(given) << "; the name read: \""
                     << toUtf8(probed.name) << "\")";
}

} // namespace
