// One suite for every front end's window, run through each one's driver
// (WindowDriver.h): start-up, the fields and what a store keeps, the line
// number and the spin button, the Hex box, sending, the port list, help and
// About, as a user sees them. What the behaviour does behind the window is
// tested once, in tests/form; this suite shows that each window delivers
// its controls' events to it and shows what it says.

#include "WindowDriver.h"

#include "AddedRows.h"
#include "BasicRecordingPrompts.h"
#include "SimulatedMidiSystem.h"
#include "form/FormLayout.h"
#include "lines/TextLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace korvan;
using namespace korvan::test;

namespace {

using Strings = std::vector<std::string>;
using SuitePrompts = BasicRecordingPrompts<StdTexts>;

struct MemoryPortMemory : form::PortMemory {
    std::string rememberedPort() override { return remembered; }
    void rememberPort(const std::string& name) override { remembered = name; }
    std::string remembered;
};

class WindowSuite : public ::testing::Test {
protected:
    void make(std::vector<SimulatedMidiSystem::Port> ports = {{.name = "Synth A"},
                                                              {.name = "Synth B"}})
    {
        midi.ports = std::move(ports);
        window = makeWindowDriver();
        window->make(prompts, midi, memory);
        window->settle();
    }
    std::string line(int number) { return window->lines().lineTable().line(number).toString(); }
    int current() { return window->lines().CurrentLine(); }
    std::vector<int> opens() const
    {
        std::vector<int> result;
        for (const SimulatedMidiSystem::Call& call : midi.calls) {
            if (call.function == "midiOutOpen")
                result.push_back(int(call.args.at(0)));
        }
        return result;
    }

    SuitePrompts prompts;
    SimulatedMidiSystem midi;
    MemoryPortMemory memory;
    // Last: the window goes first, while what it uses still exists.
    std::unique_ptr<WindowDriver> window;
};

TEST_F(WindowSuite, StartUpShowsLineOneOfABlankTableAndOpensTheFirstPort)
{
    make();
    EXPECT_EQ(window->caption(), form::ApplicationTitle);
    EXPECT_EQ(window->text("LblZeile"), "1");
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(line(1), std::string(LineWidth, ' '));
    for (const char* name : {"Lbl1", "Lbl9", "Lbl10", "Image_Text", "LblZeile", "CHex"})
        EXPECT_TRUE(window->shown(name)) << name;
    for (const char* name : {"LblHex", "Panel3", "Memo1", "Lbl11"})
        EXPECT_FALSE(window->shown(name)) << name;
    EXPECT_FALSE(window->checked("CHex"));
    EXPECT_FALSE(window->checked("Help1"));
    EXPECT_EQ(window->listEntries(), (Strings{"Synth A", "Synth B"}));
    EXPECT_EQ(window->selectedEntry(), 0);
    EXPECT_EQ(opens(), std::vector<int>{0});
    for (const char* name : {"cmbOutput", "B_SendText", "SendMIDI1"})
        EXPECT_TRUE(window->enabled(name)) << name;
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(WindowSuite, WithoutAPortStartUpSaysSoAndDisablesTheSendControls)
{
    make({});
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].box, SuitePrompts::Box::Information);
    EXPECT_EQ(prompts.shown[0].text, "No MIDI devices detected.");
    EXPECT_TRUE(window->listEntries().empty());
    for (const char* name : {"cmbOutput", "B_SendText", "SendMIDI1"})
        EXPECT_FALSE(window->enabled(name)) << name;
    EXPECT_EQ(window->text("LblZeile"), "1");
}

TEST_F(WindowSuite, LeavingAFieldStoresTheLineAndTypingAloneDoesNot)
{
    make();
    window->click("Lbl2");
    window->type("ab  ");
    EXPECT_EQ(line(1), std::string(LineWidth, ' ')) << "typing alone stores nothing";
    window->pressTab();
    EXPECT_NE(window->focus(), "Lbl2");
    EXPECT_EQ(line(1), PadTo("       ab", LineWidth));
    EXPECT_EQ(window->text("Lbl2"), "ab") << "trailing blanks gone";
    // A click into another field leaves this one too.
    window->click("Lbl7");
    window->type("xyz");
    window->click("Lbl3");
    EXPECT_EQ(line(1).substr(41, 7), "xyz    ");
}

TEST_F(WindowSuite, AFieldRefusesWhatTheCodePageLacksAndStoresTheRestAsItsBytes)
{
    make();
    window->click("Lbl1");
    window->type("a\u03A9\u20AC\U0001F3B9\u00E4"); // Omega and the piano are refused
    EXPECT_EQ(window->text("Lbl1"), "a\u20AC\u00E4");
    window->pressTab();
    EXPECT_EQ(line(1).substr(0, 7), "a\x80\xE4    ");
}

TEST_F(WindowSuite, ALoadedNulSurvivesEditingAnotherFieldAndShowsAsAStandIn)
{
    make();
    // Lbl1 holds "Nu", NUL, "l1" and two NULs; Lbl2 two NULs and "xyz".
    const std::string loaded =
        PadTo(std::string("Nu\0l1\0\0", 7) + std::string("\0\0xyz", 5), LineWidth);
    window->lines().loadLines({TextLine::fromText(loaded)}, 1);
    EXPECT_EQ(window->text("Lbl1"), "Nu\u2400l1\u2400\u2400");
    EXPECT_EQ(window->text("Lbl2"), "\u2400\u2400xyz");
    window->click("Lbl6");
    window->type("Vol");
    window->pressTab();
    std::string expected = loaded;
    expected.replace(34, 3, "Vol");
    EXPECT_EQ(line(1), expected);
}

TEST_F(WindowSuite, TheSpinButtonStepsAndTheLineNumberTakesATypedOne)
{
    make();
    window->spin(true);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(window->text("LblZeile"), "2");
    window->spin(false);
    window->spin(false); // line 1 is the first
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(window->text("LblZeile"), "1");

    window->lines().setLineCount(40);
    struct Case {
        const char* typed;
        bool enter; // Enter in place of Tab
        int to;
    };
    const Case cases[] = {{"17", false, 17}, {"250", true, 40}, {"5", true, 5}, {"0", false, 1}};
    for (const Case& c : cases) {
        window->click("LblZeile"); // selects the whole number: typing replaces it
        window->type(c.typed);
        if (c.enter)
            window->pressEnter();
        else
            window->pressTab();
        EXPECT_EQ(current(), c.to) << c.typed;
        EXPECT_EQ(window->text("LblZeile"), std::to_string(c.to)) << c.typed;
        EXPECT_EQ(window->focus() == "LblZeile", c.enter) << c.typed;
    }
}

TEST_F(WindowSuite, TheHexBoxSwitchesTheViewAndTagsTheLine)
{
    make();
    window->click("Lbl1");
    window->type("F0 7F");
    window->click("CHex");
    EXPECT_TRUE(window->checked("CHex"));
    for (const char* name : {"LblHex", "Panel3", "Lbl2", "Lbl8"})
        EXPECT_TRUE(window->shown(name)) << name;
    for (const char* name : {"Lbl1", "Lbl9", "Lbl10", "Image_Text"})
        EXPECT_FALSE(window->shown(name)) << name;
    EXPECT_EQ(line(1)[71], '$');
    EXPECT_EQ(window->text("LblHex"), "F0 7F");
    window->click("CHex");
    EXPECT_FALSE(window->checked("CHex"));
    EXPECT_TRUE(window->shown("Lbl1"));
    EXPECT_FALSE(window->shown("Panel3"));
    EXPECT_EQ(line(1)[71], ' ');
}

TEST_F(WindowSuite, SendToMidiStoresTheActiveLineAndSendsItsTelegram)
{
    make();
    window->click("Lbl1");
    window->type("Hello");
    // The button takes the focus: the field is left and stored, then sent.
    window->click("B_SendText");
    window->settle();
    EXPECT_EQ(line(1).substr(0, 7), "Hello  ");
    ASSERT_EQ(midi.sent.size(), 1u);
    EXPECT_EQ(midi.sent[0].bytes.size(), 96u);
    EXPECT_EQ(midi.sent[0].bytes.front(), 0xF0);
    EXPECT_EQ(midi.sent[0].bytes.back(), 0xF7);
    // The menu item sends the text typed but not yet stored.
    window->click("Lbl2");
    window->type("World");
    window->choose("SendMIDI1");
    window->settle();
    EXPECT_EQ(line(1).substr(7, 7), "World  ");
    EXPECT_EQ(midi.sent.size(), 2u);
    EXPECT_EQ(current(), 1);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(WindowSuite, APickedPortIsOpenedInPlaceOfTheFirstAndRemembered)
{
    make();
    window->pick(1);
    window->settle();
    EXPECT_EQ(window->selectedEntry(), 1);
    EXPECT_EQ(opens(), (std::vector<int>{0, 1}));
    EXPECT_EQ(memory.remembered, "Synth B");
    window->click("B_SendText");
    window->settle();
    ASSERT_EQ(midi.sent.size(), 1u);
    EXPECT_TRUE(prompts.shown.empty());
}

// Midi Through, opened at start-up because it was the only port, gives way
// to the unit's port when that appears: the list shows it selected, and
// Send delivers there.
TEST_F(WindowSuite, ThePortTakenForWantOfOthersGivesWayToTheUnitPluggedInLater)
{
    make({{.name = "Midi Through:Midi Through Port-0"}});
    EXPECT_EQ(opens(), std::vector<int>{0});
    midi.ports.push_back({.name = "KORVAN:KORVAN MIDI 1"});
    midi.announceChange();
    // The window gathers the system's notices for a moment before it looks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (opens().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        window->settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    window->settle();
    EXPECT_EQ(window->listEntries(),
              (Strings{"Midi Through:Midi Through Port-0", "KORVAN:KORVAN MIDI 1"}));
    EXPECT_EQ(window->selectedEntry(), 1);
    EXPECT_EQ(opens(), (std::vector<int>{0, 1}));
    EXPECT_EQ(midi.openHandles(), 1u);
    EXPECT_TRUE(window->enabled("B_SendText"));
    window->click("B_SendText");
    window->settle();
    ASSERT_EQ(midi.sent.size(), 1u);
    // To the port still open, not to the one closed for it.
    for (const SimulatedMidiSystem::Call& call : midi.calls) {
        if (call.function == "midiOutClose") {
            EXPECT_NE(midi.sent[0].handle, call.args.at(0));
        }
    }
    EXPECT_EQ(memory.remembered, "");
    EXPECT_TRUE(prompts.shown.empty());
    midi.completeAll();
    window->settle();
}

// A hex run that the port could not finish: the default error box says why
// and, on the next line, how much had gone out.
TEST_F(WindowSuite, ASendCutOffByTheGonePortSaysHowMuchHadGoneOut)
{
    make();
    window->click("CHex");
    window->click("LblHex");
    window->type("90 3C 40 80 3C 40 90 3E 40");
    window->click("B_SendText");
    window->settle();
    ASSERT_EQ(midi.sent.size(), 1u);
    EXPECT_EQ(midi.sent[0].bytes.size(), 9u);
    midi.completeNext(MidiError::NoDevice, 6);
    window->settle();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].box, SuitePrompts::Box::DefaultError);
    EXPECT_EQ(prompts.shown[0].text,
              std::string(midiErrorText(MidiError::NoDevice)) +
                  "\n2 of 3 messages (6 of 9 bytes) were sent before the port went away");
}

// A button and a menu item added to the tables alone: the window carries
// both, and each runs the handler of its binding row (the button shows the
// help, the item and its key show the About box).
TEST_F(WindowSuite, RowsAddedToTheTablesAloneReachTheWindowAndRunTheirHandlers)
{
    const InstalledAddedRows added;
    make();
    EXPECT_TRUE(window->shown("Added1"));
    EXPECT_TRUE(window->enabled("AddedItem1"));

    window->click("Added1");
    EXPECT_TRUE(window->shown("Memo1"));
    EXPECT_TRUE(window->checked("Help1"));
    window->click("Added1");
    EXPECT_FALSE(window->shown("Memo1"));

    window->choose("AddedItem1");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text.rfind(std::string(form::ApplicationTitle) + "\r\r", 0), 0u);
    window->pressKey("Ctrl+B");
    EXPECT_EQ(prompts.shown.size(), 2u);
    // The window goes while the tables it was built from still stand.
    window.reset();
}

TEST_F(WindowSuite, HelpShowsAndHidesTheHelpPanelAndAboutShowsTheTitleFirst)
{
    make();
    window->choose("Help1");
    EXPECT_TRUE(window->shown("Memo1"));
    EXPECT_TRUE(window->checked("Help1"));
    EXPECT_EQ(window->text("Memo1").substr(0, 26), "*** Korvan Text Editor ***");
    window->choose("Help1");
    EXPECT_FALSE(window->shown("Memo1"));
    EXPECT_FALSE(window->checked("Help1"));

    window->choose("About1");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].box, SuitePrompts::Box::Information);
    EXPECT_EQ(prompts.shown[0].text.rfind(std::string(form::ApplicationTitle) + "\r\r", 0), 0u);
}

// The ways a user leaves the window (or loads another file over the lines).
enum class Way { CloseBox, AltF4, ExitButton, CtrlQ, FileExit, CtrlO, SessionEnd };

const char* nameOf(Way way)
{
    switch (way) {
    case Way::CloseBox:
        return "close box";
    case Way::AltF4:
        return "Alt+F4";
    case Way::ExitButton:
        return "Exit button";
    case Way::CtrlQ:
        return "Ctrl+Q";
    case Way::FileExit:
        return "File > Exit";
    case Way::CtrlO:
        return "Ctrl+O";
    case Way::SessionEnd:
        return "session end";
    }
    return "?";
}

void take(WindowDriver& window, Way way)
{
    using Request = WindowDriver::Request;
    switch (way) {
    case Way::CloseBox:
        return window.request(Request::CloseBox);
    case Way::AltF4:
        return window.request(Request::AltF4);
    case Way::ExitButton:
        return window.click("Button2");
    case Way::CtrlQ:
        return window.pressKey("Ctrl+Q");
    case Way::FileExit:
        return window.choose("Exit1");
    case Way::CtrlO:
        return window.pressKey("Ctrl+O");
    case Way::SessionEnd:
        return window.request(Request::SessionEnd);
    }
}

// While the unsaved-changes question is open, or the save dialog that its
// Yes opened, a second way out ends nothing and asks nothing more: the open
// one's answer decides (here Cancel, or the dialog cancelled), and the
// typed label is still there. One window takes every case in turn, as it
// stays as it was.
TEST_F(WindowSuite, ASecondWayOutWhileTheQuestionIsOpenEndsNothing)
{
    using Box = SuitePrompts::Box;
    const Way openers[] = {Way::CloseBox, Way::AltF4, Way::ExitButton, Way::CtrlQ,
                           Way::FileExit, Way::CtrlO, Way::SessionEnd};
    const Way seconds[] = {Way::CloseBox, Way::AltF4, Way::CtrlQ, Way::FileExit, Way::SessionEnd};
    make();
    if (!window->reachableWhileAsking())
        GTEST_SKIP() << "this window's boxes hold every other input while they are open";
    window->click("Lbl1");
    window->type("Gain");
    for (const Box during : {Box::Question, Box::SaveFile})
        for (const Way opener : openers)
            for (const Way second : seconds) {
                SCOPED_TRACE(
                    std::string(nameOf(opener)) + ", then " + nameOf(second) +
                    (during == Box::Question ? " at the question" : " at the save dialog"));
                prompts.shown.clear();
                prompts.questionAnswers = {during == Box::Question ? korvan::Answer::Cancel
                                                                   : korvan::Answer::Yes};
                prompts.meanwhileIn = during;
                prompts.meanwhile = [this, second] { take(*window, second); };
                take(*window, opener);
                EXPECT_FALSE(prompts.meanwhile) << "the second way was not taken";
                EXPECT_FALSE(window->ended());
                EXPECT_EQ(prompts.texts(Box::Question).size(), 1u);
                EXPECT_EQ(prompts.texts(Box::SaveFile).size(), during == Box::SaveFile ? 1u : 0u);
                EXPECT_TRUE(prompts.texts(Box::OpenFile).empty());
                EXPECT_EQ(window->text("Lbl1"), "Gain");
                if (::testing::Test::HasFailure())
                    return;
            }
}

// Stepping onto a line of the other kind (Page Down and Up, the spin
// button) takes the focus into the field of the new view in the same place:
// the next keys step on and typed text lands there. A field that stays
// keeps it.
TEST_F(WindowSuite, SteppingOntoALineOfTheOtherKindKeepsTheFocusInAField)
{
    struct Case {
        const char* field;
        const char* step; // a key, or "spin up" / "spin down"
        int from;
        int to;
        const char* focus;
    };
    // Lines 1 and 3 are text lines, line 2 a hex line.
    const Case cases[] = {
        {"Lbl1", "PgDown", 1, 2, "LblHex"},    {"Lbl4", "PgDown", 1, 2, "LblHex"},
        {"Lbl10", "PgUp", 3, 2, "LblHex"},     {"LblHex", "PgDown", 2, 3, "Lbl1"},
        {"LblHex", "PgUp", 2, 1, "Lbl1"},      {"Lbl9", "spin up", 1, 2, "LblHex"},
        {"LblHex", "spin down", 2, 1, "Lbl1"}, {"LblZeile", "PgDown", 1, 2, "LblZeile"},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.step);
        window->lines().loadLines({TextLine::fromText(PadTo("One", LineWidth)),
                                   TextLine::fromText(PadTo("F0 7F", LineWidth - 1) + "$"),
                                   TextLine::fromText(PadTo("Three", LineWidth))},
                                  c.from);
        window->click(c.field);
        if (std::string(c.step) == "spin up" || std::string(c.step) == "spin down")
            window->spin(std::string(c.step) == "spin up");
        else
            window->pressKey(c.step);
        EXPECT_EQ(current(), c.to);
        EXPECT_EQ(window->focus(), c.focus);
        if (window->focus() != c.focus)
            continue;
        // Typed text lands in the field, and the keys go on stepping.
        const std::string before = window->text(c.focus);
        window->type("12");
        EXPECT_EQ(window->text(c.focus).size(), before.size() + 2);
        window->pressKey(c.to < 3 ? "PgDown" : "PgUp");
        EXPECT_EQ(current(), c.to < 3 ? c.to + 1 : c.to - 1);
    }
}

// Ctrl+S (and File > Save) saves into the file last loaded or saved, with
// the save dialog only while there is none; Ctrl+Shift+S (Save As) and the
// Save button always ask.
TEST_F(WindowSuite, CtrlSSavesIntoTheFileLastLoadedOrSaved)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("korvan-suite-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const std::string first = (folder / "first.txt").string();
    const std::string second = (folder / "second.txt").string();
    // The first three label fields of the file's first line.
    auto labelsIn = [](const std::string& file) {
        std::ifstream in(std::filesystem::path(file), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        return content.substr(0, 21);
    };
    auto saveDialogs = [this] { return prompts.texts(SuitePrompts::Box::SaveFile).size(); };
    auto typeInto = [this](const char* field, const char* text) {
        window->click(field);
        window->type(text);
    };

    make();
    if (!window->savesByName())
        GTEST_SKIP() << "this window saves through the browser's picker, which offers the name";
    typeInto("Lbl1", "One");
    prompts.saveAnswer = first;
    window->pressKey("Ctrl+S"); // no file yet: the dialog
    EXPECT_EQ(saveDialogs(), 1u);
    EXPECT_EQ(labelsIn(first), PadTo("One", 21));

    prompts.saveAnswer.clear(); // a dialog now would cancel the save
    typeInto("Lbl2", "Two");
    window->pressKey("Ctrl+S");
    EXPECT_EQ(saveDialogs(), 1u);
    EXPECT_EQ(labelsIn(first), PadTo("One    Two", 21));
    EXPECT_EQ(prompts.texts(SuitePrompts::Box::Information).back(), "1 line(s) saved to " + first);
    typeInto("Lbl3", "Three");
    window->choose("Save1");
    EXPECT_EQ(saveDialogs(), 1u);
    EXPECT_EQ(labelsIn(first), "One    Two    Three  ");

    prompts.saveAnswer = second;
    window->pressKey("Ctrl+Shift+S");
    EXPECT_EQ(saveDialogs(), 2u);
    EXPECT_EQ(labelsIn(second), "One    Two    Three  ");
    prompts.saveAnswer.clear();
    window->click("B_SaveTextFile");
    EXPECT_EQ(saveDialogs(), 3u);

    // A file loaded is the file Ctrl+S saves into.
    std::filesystem::remove(first);
    prompts = SuitePrompts{};
    make();
    prompts.openAnswer = second;
    window->pressKey("Ctrl+O");
    EXPECT_EQ(window->text("Lbl1"), "One");
    typeInto("Lbl4", "Four");
    window->pressKey("Ctrl+S");
    EXPECT_EQ(saveDialogs(), 0u);
    EXPECT_EQ(labelsIn(second), "One    Two    Three  ");
    std::ifstream in(std::filesystem::path(second), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    in.close();
    EXPECT_EQ(content.substr(21, 7), "Four   ");
    EXPECT_FALSE(std::filesystem::exists(first));
}

// Another program's hold on a file, which a save in place waits for: its
// advisory lock (Linux), a handle open on it (Windows).
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path)
    {
#ifdef _WIN32
        m_handle = CreateFileW(path.wstring().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        m_held = m_handle != INVALID_HANDLE_VALUE;
#else
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
#endif
    }
    ~HeldFile()
    {
        release();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const
    {
        return m_held;
    }
    void release()
    {
#ifdef _WIN32
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
#else
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
#endif
    }

private:
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
    bool m_held = false;
};

std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// A save over a file with a second link is written in place, and waits
// there for another program that holds the file. Meanwhile the window has
// been painted anew (no box left standing on it), with the hourglass and the
// wait in its caption; once the hold is gone the lines are saved, and the
// window looks as before.
TEST_F(WindowSuite, ASaveThatWaitsForAnotherProgramShowsTheWindowWaiting)
{
    make();
    if (!window->filesCanBeHeld())
        GTEST_SKIP()
            << "this window's files are in its own memory, where no other program holds one";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("korvan-window-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder / "cache");
    const std::filesystem::path file = folder / "held.txt";
    std::ofstream(file, std::ios::binary) << "old\r\n";
    std::filesystem::create_hard_link(file, folder / "link.txt");
#ifndef _WIN32
    // The copy of the old contents goes to a cache of the test's own.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string oldCache = cache ? cache : "";
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
#endif
    make();
    window->click("Lbl1");
    window->type("Held");
    prompts.saveAnswer = utf8Of(file);

    HeldFile hold(file);
    ASSERT_TRUE(hold.held());
    window->recordPaints();
    std::chrono::steady_clock::time_point released;
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        released = std::chrono::steady_clock::now();
        hold.release();
    });
    window->choose("SaveAs1");
    releaser.join();
#ifndef _WIN32
    if (cache)
        ::setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
#endif

    // Every field, button and the check box, wherever a box stood, was
    // painted with the hourglass and the wait in the caption before the
    // hold ended.
    const std::string waiting = std::string(form::ApplicationTitle) + " - saving " + utf8Of(file);
    const std::vector<WindowDriver::Paint> paints = window->paints();
    for (const form::ControlEntry& entry : form::formControls()) {
        const bool kind = entry.kind == form::Kind::Edit || entry.kind == form::Kind::Button ||
                          entry.kind == form::Kind::CheckBox;
        if (!kind || !window->shown(entry.name))
            continue;
        EXPECT_TRUE(std::any_of(paints.begin(), paints.end(),
                                [&](const WindowDriver::Paint& paint) {
                                    return paint.control == entry.name && paint.busy &&
                                           paint.caption == waiting && paint.at < released;
                                }))
            << entry.name << " was not painted with the hourglass and \"" << waiting
            << "\" before the hold ended (" << paints.size() << " paints)";
    }
    EXPECT_EQ(prompts.texts(SuitePrompts::Box::Information),
              Strings{"1 line(s) saved to " + utf8Of(file)});
    EXPECT_EQ(window->caption(), form::ApplicationTitle);
    std::ifstream linked(folder / "link.txt", std::ios::binary);
    std::string saved;
    std::getline(linked, saved);
    EXPECT_EQ(saved.substr(0, 4), "Held");
    linked.close();
    window.reset();
    std::filesystem::remove_all(folder);
}

} // namespace
