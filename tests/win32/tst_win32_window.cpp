// The Windows editor window over a scripted winmm, recording prompts and a
// port memory of its own: the controls that the layout table builds, the
// window's side of the entry fields, the keys it handles, and the bindings of
// its controls and menu to the shared behaviour.

#include "win32/Korvanp.h"
#include "win32/Win32MessageWindows.h"

#include "FakeWinmm.h"
#include "form/FormBehaviour.h"
#include "form/FormLayout.h"
#include "form/FormMenu.h"
#include "lines/TextLine.h"
#include "midihost/winmm/WinmmMidiSystem.h"
#include "prompts/Prompts.h"

#include <gtest/gtest.h>

#include <windows.h>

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

    std::vector<std::string> shown;
};

class MemoryPortMemory : public form::PortMemory {
public:
    std::string rememberedPort() override { return name; }
    void rememberPort(const std::string& chosen) override { name = chosen; }
    std::string name;
};

std::wstring windowText(HWND window)
{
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
        UINT id = 1000;
        for (const form::MenuEntry& entry : form::MainMenu) {
            if (std::string(entry.name) == name)
                break;
            ++id;
        }
        SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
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
        EXPECT_EQ(place.left, scaled(entry.geometry.x)) << entry.name;
        EXPECT_EQ(place.top, scaled(entry.geometry.y)) << entry.name;
        EXPECT_EQ(place.right - place.left, scaled(entry.geometry.width)) << entry.name;
        if (entry.kind != form::Kind::ComboBox) {
            // A drop-down list's height counts its open list too.
            EXPECT_EQ(place.bottom - place.top, scaled(entry.geometry.height)) << entry.name;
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

TEST_F(EditorWindowTest, ThePortListShowsTheDevicesAndOpensTheFirst)
{
    fake.setDevices({device(u"KORVAN \u03A9 Port"), device(u"Second")});
    make();
    EXPECT_TRUE(prompts.shown.empty());
    HWND list = control("cmbOutput");
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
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
    const std::vector<std::pair<std::vector<wchar_t>, std::string>> keys{
        {{L'a'}, "a"},
        {{L'\u03A9'}, "a"},          // refused
        {{L'\u20AC'}, "a\x80"},      // the euro sign is byte 0x80
        {{0xD83C, 0xDFB9}, "a\x80"}, // a pair beyond the BMP: refused whole
        {{L'\u00E4'}, "a\x80\xE4"},
    };
    for (const auto& [units, expected] : keys) {
        for (const wchar_t unit : units)
            SendMessageW(field, WM_CHAR, unit, 1);
        EXPECT_EQ(window->text(Control::Lbl1), expected);
    }
}

TEST_F(EditorWindowTest, TabFollowsTheTablesOrderAndSkipsWhatTheHexPanelCovers)
{
    fake.setDevices({device(u"Port")});
    make();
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
    EXPECT_TRUE(GetMenuState(GetMenu(window->handle()), 1000 + 9, MF_BYCOMMAND) & MF_CHECKED);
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

} // namespace
