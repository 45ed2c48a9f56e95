// The window's behaviour without any toolkit: the port list's state machine
// (chosen, gone, remembered, picked during an open), the port notices from
// the system's threads, the guard, the help panel, the ends of the program
// and the file names the dialogs give, over fakes of the view, the settings
// and the prompts, and the simulated MIDI system.

#include "SimulatedMidiSystem.h"
#include "form/FormBehaviour.h"
#include "form/FormBinding.h"
#include "form/FormLayout.h"
#include "form/FormPlace.h"
#include "form/FormView.h"
#include "linefile/FileErrorReason.h"
#include "linefile/LineFile.h"
#include "lines/MemoryEntryView.h"
#include "lines/TextLine.h"
#include "midi/MidiOut.h"
#include "midi/QueuedMessageWindows.h"
#include "telegram/Telegram.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace korvan;
using namespace korvan::form;
using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;

class FakeView : public FormView {
public:
    void setPortList(const std::vector<PortEntry>& e, int s) override
    {
        entries = e;
        selected = s;
    }
    int selectedPort() const override { return selected; }
    void setPortListEnabled(bool enabled) override { listEnabled = enabled; }
    void setSendControls(bool enabled) override { sendEnabled = enabled; }
    void setHelpShown(bool shown) override { helpShown = shown; }
    void setBusy(bool b) override
    {
        busy.push_back(b);
        if (onBusy)
            onBusy(b);
    }
    void setCaption(const std::string& c) override
    {
        caption = c;
        if (onCaption)
            onCaption(c);
    }
    void closeWindow() override { ++closes; }
    void endProgram() override { ++ends; }
    void focusLineNumber() override { ++lineNumberFocused; }
    void focusHelp() override { ++helpFocused; }
    void focusIfLost(Control field) override { focusedIfLost.push_back(field); }
    void gatherPortNotice() override { ++notices; }

    Names texts() const
    {
        Names result;
        for (const PortEntry& entry : entries)
            result.push_back(entry.text);
        return result;
    }
    std::string selectedText() const
    {
        return selected < 0 ? std::string() : entries.at(std::size_t(selected)).text;
    }
    bool isBusy() const { return !busy.empty() && busy.back(); }

    std::vector<PortEntry> entries;
    int selected = -2; // never set
    bool listEnabled = true;
    bool sendEnabled = true;
    bool helpShown = false;
    std::vector<bool> busy;
    std::function<void(bool)> onBusy;
    std::string caption;
    std::function<void(const std::string&)> onCaption;
    int closes = 0;
    int ends = 0;
    int lineNumberFocused = 0;
    int helpFocused = 0;
    std::vector<Control> focusedIfLost;
    std::atomic<int> notices{0};
};

class FakeMemory : public PortMemory {
public:
    std::string rememberedPort() override { return remembered; }
    void rememberPort(const std::string& name) override { remembered = name; }
    std::string remembered;
};

// Records every box; the file dialogs answer from queues.
class FakePrompts : public Prompts {
public:
    void information(const std::string& text) override
    {
        boxes.push_back("Information: " + text);
        if (informationThrows)
            informationThrows();
    }
    void warning(const std::string& text) override { boxes.push_back("Warning: " + text); }
    void defaultError(const std::string& message) override { boxes.push_back("Error: " + message); }
    std::string openFileName(const FileDialogRequest& request) override
    {
        requests.push_back(request);
        return take(openAnswers);
    }
    std::string saveFileName(const FileDialogRequest& request) override
    {
        requests.push_back(request);
        return take(saveAnswers);
    }
    bool confirmOverwrite(const FileDialogRequest&, const std::string& fileName) override
    {
        boxes.push_back("Overwrite: " + fileName);
        const bool yes = overwriteAnswers.empty() || overwriteAnswers.front();
        if (!overwriteAnswers.empty())
            overwriteAnswers.pop_front();
        return yes;
    }

    Answer askYesNoCancel(const std::string& text) override
    {
        boxes.push_back("Question: " + text);
        Answer answer = Answer::Cancel;
        if (!questionAnswers.empty()) {
            answer = questionAnswers.front();
            questionAnswers.pop_front();
        }
        if (whileAsking) {
            const std::function<void()> run = std::move(whileAsking);
            whileAsking = nullptr;
            run();
        }
        return answer;
    }

    Names boxes;
    std::deque<Answer> questionAnswers; // Cancel once they run out
    std::vector<FileDialogRequest> requests;
    std::deque<std::string> openAnswers; // a cancelled dialog once they run out
    std::deque<std::string> saveAnswers;
    std::deque<bool> overwriteAnswers; // Yes once they run out
    void (*informationThrows)() = nullptr;
    // What the user does while the next question is open: run once.
    std::function<void()> whileAsking;

private:
    static std::string take(std::deque<std::string>& answers)
    {
        if (answers.empty())
            return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

std::vector<SimulatedMidiSystem::Port> ports(const Names& names, int held = -1)
{
    std::vector<SimulatedMidiSystem::Port> result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SimulatedMidiSystem::Port port;
        port.name = names[i];
        port.heldByOtherProgram = int(i) == held;
        result.push_back(port);
    }
    return result;
}

// The behaviour over its fakes, made and started as a front end does.
struct Rig {
    explicit Rig(const Names& names, int held = -1, std::string remembered = {})
        : Rig(ports(names, held), std::move(remembered))
    {
    }
    Rig(std::vector<SimulatedMidiSystem::Port> systemPorts, std::string remembered)
    {
        memory.remembered = std::move(remembered);
        midi.ports = std::move(systemPorts);
        form = std::make_unique<FormBehaviour>(entries, view, memory, prompts, midi, windows);
        entries.attach(&form->lines());
        form->FormCreate();
        deliver();
    }

    // Handles what the system has posted to the port component so far.
    void deliver()
    {
        windows.deliverUntil([] { return false; }, 0ms);
    }
    // The user picks entry `index`; the open's answer arrives.
    void pick(int index, bool answer = true)
    {
        view.selected = index;
        form->cmbOutputChange();
        if (answer)
            deliver();
    }
    // The system's ports become `names`; the gathered notices fall due.
    void portsBecome(const Names& names)
    {
        midi.ports = ports(names);
        midi.announceChange();
        form->portsChanged();
        deliver();
    }
    std::string openPort() const
    {
        const TMidiOutput& port = form->MidiOutput1();
        return port.PortClosed() ? std::string() : port.ProductName();
    }
    std::vector<int> opens() const
    {
        std::vector<int> result;
        for (const SimulatedMidiSystem::Call& call : midi.calls)
            if (call.function == "midiOutOpen")
                result.push_back(int(call.args.at(0)));
        return result;
    }
    void send()
    {
        entries.setText(Control::Lbl1, "Hello");
        form->SendTextToMIDI();
    }

    SimulatedMidiSystem midi;
    FakeView view;
    FakeMemory memory;
    FakePrompts prompts;
    MemoryEntryView entries;
    QueuedMessageWindows windows;
    std::unique_ptr<FormBehaviour> form;
};

struct StartUpCase {
    const char* name;
    Names ports;
    int held;
    std::string remembered;
    Names listed;
    int selected;
    std::string open; // empty: none
    bool enabled;
    Names boxes;
    int capsFails = -1; // the port whose name cannot be fetched, or -1
};

class StartUp : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUp, ListsOpensAndEnables)
{
    const StartUpCase& c = GetParam();
    auto systemPorts = ports(c.ports, c.held);
    if (c.capsFails >= 0)
        systemPorts.at(std::size_t(c.capsFails)).capsResult = MidiError::NoDriver;
    Rig rig(std::move(systemPorts), c.remembered);
    EXPECT_EQ(rig.view.texts(), c.listed);
    EXPECT_EQ(rig.view.selected, c.selected);
    EXPECT_EQ(rig.openPort(), c.open);
    EXPECT_EQ(rig.view.sendEnabled, c.enabled);
    EXPECT_EQ(rig.view.listEnabled, c.enabled);
    EXPECT_EQ(rig.prompts.boxes, c.boxes);
    // Under the hourglass from the start to the end, whatever the ports did.
    EXPECT_EQ(rig.view.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.view.caption, ApplicationTitle);
    EXPECT_EQ(rig.form->lines().CurrentLine(), 1);
    EXPECT_EQ(rig.entries.text(Control::LblZeile), "1");
}

INSTANTIATE_TEST_SUITE_P(
    FormBehaviour, StartUp,
    testing::Values(
        StartUpCase{
            "NoPort", {}, -1, "", {}, -1, "", false, {"Information: No MIDI devices detected."}},
        StartUpCase{"TwoPorts", {"A", "B"}, -1, "", {"A", "B"}, 0, "A", true, {}},
        // Ports that lead to no unit are passed over while another is there.
        StartUpCase{"MidiThroughPassedOver",
                    {"Midi Through:Midi Through Port-0", "KORVAN:KORVAN MIDI 1"},
                    -1,
                    "",
                    {"Midi Through:Midi Through Port-0", "KORVAN:KORVAN MIDI 1"},
                    1,
                    "KORVAN:KORVAN MIDI 1",
                    true,
                    {}},
        StartUpCase{"SoftwareSynthPassedOver",
                    {"Microsoft GS Wavetable Synth", "USB MIDI"},
                    -1,
                    "",
                    {"Microsoft GS Wavetable Synth", "USB MIDI"},
                    1,
                    "USB MIDI",
                    true,
                    {}},
        StartUpCase{"MidiThroughAlone",
                    {"Midi Through:Midi Through Port-0"},
                    -1,
                    "",
                    {"Midi Through:Midi Through Port-0"},
                    0,
                    "Midi Through:Midi Through Port-0",
                    true,
                    {}},
        StartUpCase{"RememberedMidiThrough",
                    {"Midi Through:Midi Through Port-0", "USB MIDI"},
                    -1,
                    "Midi Through:Midi Through Port-0",
                    {"Midi Through:Midi Through Port-0", "USB MIDI"},
                    0,
                    "Midi Through:Midi Through Port-0",
                    true,
                    {}},
        StartUpCase{"RememberedComesFirst", {"A", "B"}, -1, "B", {"A", "B"}, 1, "B", true, {}},
        StartUpCase{"RememberedMissing", {"A", "B"}, -1, "C", {"A", "B"}, 0, "A", true, {}},
        StartUpCase{"FirstHeld",
                    {"A", "B"},
                    0,
                    "",
                    {"A", "B"},
                    0,
                    "",
                    false,
                    {"Warning: Could not access MIDI output device\nAnother program is using the "
                     "MIDI port; close that program or pick another port."}},
        // Both entries open the first port of that name.
        StartUpCase{
            "TwoOfTheSameName", {"Twin", "Twin"}, -1, "", {"Twin", "Twin"}, 0, "Twin", true, {}},
        // The error ends the port steps: what was listed stays, nothing is
        // selected or opened, and start-up goes on.
        StartUpCase{"ListingFailsAtTheSecondPort",
                    {"A", "B"},
                    -1,
                    "",
                    {"A"},
                    -1,
                    "",
                    false,
                    {"Error: " + std::string(midiErrorText(MidiError::NoDriver))},
                    1}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });

// The chosen port goes: listed as gone, sending off. A port that appears
// meanwhile is only listed; the chosen one, back by its name, is opened
// again and sending comes back, without touching the remembered port.
TEST(FormBehaviour, ChosenPortGoesAndComesBack)
{
    Rig rig({"A", "B"});
    rig.pick(1);
    EXPECT_EQ(rig.memory.remembered, "B");
    EXPECT_EQ(rig.openPort(), "B");

    rig.portsBecome({"A"});
    EXPECT_EQ(rig.view.texts(), (Names{"A", "B (gone)"}));
    EXPECT_EQ(rig.view.selected, 1);
    EXPECT_FALSE(rig.view.sendEnabled);
    EXPECT_TRUE(rig.view.listEnabled);
    EXPECT_EQ(rig.midi.openHandles(), 0u);

    rig.portsBecome({"A", "Keys"});
    EXPECT_EQ(rig.view.texts(), (Names{"A", "Keys", "B (gone)"}));
    EXPECT_EQ(rig.view.selectedText(), "B (gone)");
    EXPECT_EQ(rig.opens(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(rig.view.sendEnabled);

    rig.portsBecome({"Keys", "B", "A"});
    EXPECT_EQ(rig.view.texts(), (Names{"Keys", "B", "A"}));
    EXPECT_EQ(rig.view.selectedText(), "B");
    EXPECT_EQ(rig.openPort(), "B");
    EXPECT_EQ(rig.opens(), (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(rig.view.sendEnabled);
    EXPECT_EQ(rig.memory.remembered, "B");
    rig.send();
    ASSERT_EQ(rig.midi.sent.size(), 1u);
    EXPECT_EQ(rig.midi.sent.back().handle, rig.form->MidiOutput1().PortHandle());
    EXPECT_EQ(rig.prompts.boxes, Names{});
    rig.midi.completeAll();
    rig.deliver();
}

// Picking the gone entry's neighbour takes the gone one out of the list.
TEST(FormBehaviour, PickingAnotherPortDropsTheGoneOne)
{
    Rig rig({"A", "B"});
    rig.portsBecome({"B"});
    EXPECT_EQ(rig.view.texts(), (Names{"B", "A (gone)"}));
    rig.pick(0);
    EXPECT_EQ(rig.view.texts(), Names{"B"});
    EXPECT_EQ(rig.view.selected, 0);
    EXPECT_EQ(rig.openPort(), "B");
    EXPECT_TRUE(rig.view.sendEnabled);
}

// With none at start-up, the first port that appears is opened, as start-up
// would have; after that, new ports are only listed.
TEST(FormBehaviour, FirstPortToAppearOpensWhenNoneWasOpen)
{
    Rig rig({});
    EXPECT_FALSE(rig.view.listEnabled);
    rig.portsBecome({"A", "B"});
    EXPECT_EQ(rig.view.texts(), (Names{"A", "B"}));
    EXPECT_EQ(rig.view.selected, 0);
    EXPECT_EQ(rig.openPort(), "A");
    EXPECT_TRUE(rig.view.sendEnabled);
    EXPECT_TRUE(rig.view.listEnabled);
    rig.portsBecome({"C", "A", "B"});
    EXPECT_EQ(rig.openPort(), "A");
    EXPECT_EQ(rig.opens(), std::vector<int>{0});

    // The sequencer's pass-through port is passed over for the unit's,
    // which comes with it.
    Rig later({});
    later.portsBecome({"Midi Through:Midi Through Port-0", "KORVAN:KORVAN MIDI 1"});
    EXPECT_EQ(later.openPort(), "KORVAN:KORVAN MIDI 1");
    EXPECT_EQ(later.view.selected, 1);
}

// A port that leads nowhere, opened only because nothing else was there,
// gives way to the first port that leads somewhere when it appears, and the
// send goes there; one that the user chose (in this run, or remembered from
// an earlier one) stays, as does a port that leads somewhere.
TEST(FormBehaviour, PortOpenedForWantOfOthersGivesWayToTheUnit)
{
    const std::string through = "Midi Through:Midi Through Port-0";
    const std::string synth = "Microsoft GS Wavetable Synth";
    const std::string unit = "KORVAN:KORVAN MIDI 1";
    struct Case {
        const char* name;
        Names atStart;
        std::string remembered;
        bool userPicksFirst; // the user picks entry 0 before the change
        Names steps;         // the ports after each change, in turn
        std::string open;    // the port open at the end
    };
    const Case cases[] = {
        {"Midi Through alone, then the unit", {through}, "", false, {through, unit}, unit},
        {"synthesizer alone, then an interface",
         {synth},
         "",
         false,
         {synth, "USB MIDI"},
         "USB MIDI"},
        {"the unit comes first in the list", {through}, "", false, {unit, through}, unit},
        {"picked by the user", {through}, "", true, {through, unit}, through},
        {"remembered from an earlier run", {through}, through, false, {through, unit}, through},
        {"another pass-through port",
         {through},
         "",
         false,
         {through, "Midi Through:Port-1"},
         through},
        {"a port that leads somewhere", {"A"}, "", false, {"A", unit}, "A"},
        {"none at start, Midi Through, then the unit",
         {},
         "",
         false,
         {through, "|", through, unit},
         unit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.atStart, -1, c.remembered);
        if (c.userPicksFirst)
            rig.pick(0);
        const std::string rememberedBefore = rig.memory.remembered;
        rig.prompts.boxes.clear(); // "No MIDI devices detected." of a start without ports
        // "|" separates two changes.
        Names now;
        for (const std::string& name : c.steps) {
            if (name == "|") {
                rig.portsBecome(now);
                now.clear();
            } else {
                now.push_back(name);
            }
        }
        rig.portsBecome(now);
        EXPECT_EQ(rig.openPort(), c.open);
        EXPECT_EQ(rig.view.selectedText(), c.open);
        EXPECT_EQ(rig.midi.openHandles(), 1u);
        EXPECT_TRUE(rig.view.sendEnabled);
        EXPECT_TRUE(rig.view.listEnabled);
        // Taken on its own, never remembered as the user's choice.
        EXPECT_EQ(rig.memory.remembered, rememberedBefore);
        rig.send();
        ASSERT_EQ(rig.midi.sent.size(), 1u);
        EXPECT_EQ(rig.midi.sent.back().handle, rig.form->MidiOutput1().PortHandle());
        EXPECT_EQ(rig.prompts.boxes, Names{});
        rig.midi.completeAll();
        rig.deliver();
    }
}

// The remembered port takes over when it appears, unless the user picked a
// port in this run.
TEST(FormBehaviour, RememberedPortTakesOverUnlessTheUserPicked)
{
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "picked" : "not picked");
        Rig rig({"A", "B"}, -1, "C");
        if (picked) {
            rig.pick(1);
            rig.memory.remembered = "C"; // as if another run had chosen it
        }
        rig.portsBecome({"A", "B", "C"});
        EXPECT_EQ(rig.openPort(), picked ? "B" : "C");
        EXPECT_EQ(rig.view.selectedText(), picked ? "B" : "C");
        EXPECT_EQ(rig.midi.openHandles(), 1u);
        EXPECT_TRUE(rig.view.sendEnabled);
    }
}

// The remembered port that appears just as the open one goes takes over.
TEST(FormBehaviour, RememberedPortTakesOverAsTheOpenOneGoes)
{
    Rig rig({"A", "B"}, -1, "C");
    EXPECT_EQ(rig.openPort(), "A");
    rig.portsBecome({"B", "C"});
    EXPECT_EQ(rig.view.texts(), (Names{"B", "C"}));
    EXPECT_EQ(rig.view.selectedText(), "C");
    EXPECT_EQ(rig.openPort(), "C");
    EXPECT_EQ(rig.midi.openHandles(), 1u);
    EXPECT_TRUE(rig.view.sendEnabled);
    EXPECT_EQ(rig.prompts.boxes, Names{});
}

// Hex lines that hold `bytes`, 23 to a line.
std::vector<TextLine> hexLines(const std::vector<int>& bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::vector<TextLine> lines;
    for (std::size_t at = 0; at < bytes.size(); at += 23) {
        std::string text;
        for (std::size_t i = at; i < bytes.size() && i < at + 23; ++i)
            text += std::string{Digits[bytes[i] >> 4], Digits[bytes[i] & 15], ' '};
        TextLine line = TextLine::fromText(PadTo(text, 72));
        line.setTag(true);
        lines.push_back(line);
    }
    return lines;
}

// A send that the port could not finish says why and, beneath it, how much
// had gone out, whole messages and bytes of the run: here 300 notes and a
// SysEx, 1024 bytes, of which the port took the first 15 bytes.
TEST(FormBehaviour, ASendCutOffSaysHowMuchHadGoneOut)
{
    std::vector<int> run;
    for (int i = 0; i < 300; ++i)
        run.insert(run.end(), {0x90, 0x3C, 0x40});
    run.push_back(0xF0);
    run.insert(run.end(), 122, 0x11);
    run.push_back(0xF7);
    ASSERT_EQ(run.size(), 1024u);
    const std::string gone = "Error: " + std::string(midiErrorText(MidiError::NoDevice)) + "\n";
    struct Case {
        const char* name;
        bool hex;
        MidiResult failure;
        std::uint32_t bytesSent;
        std::string box;
    };
    const Case cases[] = {
        {"the port went away mid-run", true, MidiError::NoDevice, 15,
         gone + "5 of 301 messages (15 of 1024 bytes) were sent before the port went away"},
        // Part of a message does not count as sent.
        {"within a message", true, MidiError::NoDevice, 1000,
         gone + "300 of 301 messages (900 of 1024 bytes) were sent before the port went away"},
        {"the text telegram", false, MidiError::ConnectionRemoved, 0,
         "Error: " + std::string(midiErrorText(MidiError::ConnectionRemoved)) +
             "\n0 of 1 message (0 of 96 bytes) were sent before the port went away"},
        {"the receiver lost some", true, MidiError::DestinationOverrun, 1024,
         "Error: " + std::string(midiErrorText(MidiError::DestinationOverrun)) +
             "\n301 of 301 messages (1024 of 1024 bytes) were sent before the send failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"A"});
        if (c.hex)
            rig.form->lines().loadLines(hexLines(run), 1);
        rig.form->SendTextToMIDI();
        ASSERT_EQ(rig.midi.sent.size(), 1u);
        EXPECT_EQ(rig.midi.sent[0].bytes.size(), c.hex ? 1024u : 96u);
        rig.midi.completeNext(c.failure, c.bytesSent);
        rig.deliver();
        EXPECT_EQ(rig.prompts.boxes, Names{c.box});
    }
}

// A send made while the open of a port held by another program is under way
// sends nothing: the open's warning is the only word.
TEST(FormBehaviour, SendDuringASwitchToAHeldPortSendsNothing)
{
    Rig rig({"A", "B", "C"}, 1);
    rig.pick(1, false);
    rig.send();
    EXPECT_TRUE(rig.midi.sent.empty());
    EXPECT_EQ(rig.prompts.boxes, Names{});
    rig.deliver();
    rig.deliver();
    EXPECT_TRUE(rig.midi.sent.empty());
    EXPECT_EQ(rig.prompts.boxes,
              Names{"Warning: Could not access MIDI output device\nAnother program is using the "
                    "MIDI port; close that program or pick another port."});
    EXPECT_FALSE(rig.view.isBusy());
    EXPECT_EQ(rig.openPort(), "");
}

// Picks made while an open is under way: the last one wins, the hourglass
// stays until its answer, and a send made meanwhile goes to that port.
TEST(FormBehaviour, PicksDuringAnOpenEndOnTheLast)
{
    Rig rig({"A", "B", "C"});
    rig.pick(1, false);
    EXPECT_TRUE(rig.view.isBusy());
    rig.pick(2, false);
    rig.send();
    EXPECT_TRUE(rig.midi.sent.empty());
    rig.deliver();
    rig.deliver();
    EXPECT_FALSE(rig.view.isBusy());
    EXPECT_EQ(rig.openPort(), "C");
    EXPECT_EQ(rig.midi.openHandles(), 1u);
    EXPECT_EQ(rig.memory.remembered, "C");
    ASSERT_EQ(rig.midi.sent.size(), 1u);
    EXPECT_EQ(rig.midi.sent.back().handle, rig.form->MidiOutput1().PortHandle());
    EXPECT_EQ(rig.prompts.boxes, Names{});
    rig.midi.completeAll();
    rig.deliver();
}

// A failed switch shows the component's warning, drops the hourglass and
// leaves the send controls as they were.
TEST(FormBehaviour, FailedSwitchTurnsSendOff)
{
    Rig rig({"A", "B"}, 1);
    rig.pick(1);
    EXPECT_EQ(rig.prompts.boxes,
              Names{"Warning: Could not access MIDI output device\nAnother program is using the "
                    "MIDI port; close that program or pick another port."});
    EXPECT_FALSE(rig.view.isBusy());
    EXPECT_EQ(rig.openPort(), "");
    // No port is open: Send is off, the list stays on to pick another.
    EXPECT_FALSE(rig.view.sendEnabled);
    EXPECT_TRUE(rig.view.listEnabled);
    // Run all the same (a key, a late click), Send says what to do.
    rig.prompts.boxes.clear();
    rig.send();
    EXPECT_EQ(rig.prompts.boxes,
              Names{"Warning: No MIDI output port is open. Pick a port in the list."});
    EXPECT_TRUE(rig.midi.sent.empty());
    rig.pick(0);
    EXPECT_TRUE(rig.view.sendEnabled);
}

// The system tells of changes from its own threads: each reaches the view
// while the behaviour exists, and none after it has gone.
TEST(FormBehaviour, PortNoticesFromOtherThreadsStopWithTheBehaviour)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the web build runs on one thread";
#endif
    Rig rig({"A"});
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            rig.midi.announceChange();
    }).join();
    EXPECT_EQ(rig.view.notices, 3);
    rig.form.reset();
    rig.midi.announceChange();
    EXPECT_EQ(rig.view.notices, 3);
}

// FormClose closes the port, also one whose open is still under way; the
// Exit button only ends the program and leaves the port to the component.
TEST(FormBehaviour, CloseAndExit)
{
    Rig rig({"A", "B"});
    rig.form->ExitProgram();
    EXPECT_EQ(rig.view.ends, 1);
    EXPECT_EQ(rig.view.closes, 0);
    EXPECT_EQ(rig.midi.openHandles(), 1u);
    rig.form->Exit1Click();
    EXPECT_EQ(rig.view.closes, 1);

    rig.pick(1, false);
    EXPECT_TRUE(rig.form->FormClose());
    rig.deliver();
    EXPECT_EQ(rig.midi.openHandles(), 0u);
    EXPECT_EQ(rig.openPort(), "");
    EXPECT_EQ(rig.prompts.boxes, Names{});
}

TEST(FormBehaviour, HelpPanelFollowsEachClick)
{
    Rig rig({});
    EXPECT_FALSE(rig.form->helpShown());
    for (const bool shown : {true, false, true}) {
        rig.form->Help1Click();
        EXPECT_EQ(rig.form->helpShown(), shown);
        EXPECT_EQ(rig.view.helpShown, shown);
    }
    // Each time it shows, the help text takes the focus (and so the keys).
    EXPECT_EQ(rig.view.helpFocused, 2);
}

TEST(FormBehaviour, AboutBoxJoinsItsLinesWithCarriageReturns)
{
    Rig rig({"A"});
    rig.form->About1Click();
    const std::vector<std::string> lines = aboutLines();
    ASSERT_EQ(rig.prompts.boxes.size(), 1u);
    std::string expected = "Information: " + lines.at(0);
    for (std::size_t i = 1; i < lines.size(); ++i)
        expected += "\r" + lines[i];
    EXPECT_EQ(rig.prompts.boxes[0], expected);
    EXPECT_EQ(lines.size(), 6u);
}

// Whatever a handler raises ends in the default error box, and the
// behaviour carries on with the next handler.
TEST(FormBehaviour, GuardShowsEveryErrorInTheDefaultBox)
{
    struct Case {
        void (*raise)();
        const char* shown;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("Information box failed"); }, "Information box failed"},
        {[] { throw EmidioutputError("Port gone"); }, "Port gone"},
        {[] { throw 42; }, "Unbekannter Fehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Rig rig({});
        rig.prompts.boxes.clear();
        rig.prompts.informationThrows = c.raise;
        rig.form->About1Click();
        ASSERT_EQ(rig.prompts.boxes.size(), 2u);
        EXPECT_EQ(rig.prompts.boxes[1], std::string("Error: ") + c.shown);
        rig.form->Help1Click();
        EXPECT_TRUE(rig.view.helpShown);
    }
}

// The line under a file error box's number: on Linux the C library's words
// given here; on Windows the system's own message, whose form tst_linefile
// checks.
std::string reason(int code, const char* words)
{
#ifdef _WIN32
    (void)words;
    return fileErrorReason(code);
#else
    (void)code;
    return words;
#endif
}

// A folder of its own for each test, removed afterwards.
class Folder {
public:
    Folder()
    {
        static int count = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("korvan-form-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                  "-" + std::to_string(++count));
        std::filesystem::create_directories(m_path);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    void create(const std::string& name, const std::string& bytes = {}) const
    {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_path;
};

struct NameCase {
    const char* typed;               // in the folder
    Names existing;                  // files made there first, in order
    const char* meant;               // the file the load reads, in the folder
    const char* meantWhereCaseFolds; // the same on a disk where case makes no difference
};

// Whether names that differ in case alone are one file in `folder`.
bool foldsCase(const Folder& folder)
{
    folder.create("probe");
    return std::filesystem::exists(folder / "PROBE");
}

std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The name a dialog gives gets the default extension; an existing file
// whose name differs only in the case of that extension is the one meant.
TEST(FormBehaviour, LoadFindsTheFileMeant)
{
    const NameCase cases[] = {
        {"f40", {"f40.txt"}, "f40.txt", "f40.TXT"},
        {"f40", {}, "f40.TXT", "f40.TXT"},
        {"f40.txt", {"f40.TXT"}, "f40.TXT", "f40.txt"},
        {"f40.Txt", {"f40.txt"}, "f40.txt", "f40.Txt"},
        {"F40", {"f40.txt"}, "F40.TXT", "F40.TXT"}, // only the extension's case may differ
        {"f40.mid", {"f40.mid.TXT"}, "f40.mid", "f40.mid"},
        {"f40.TXT", {"f40.TXT", "f40.txt"}, "f40.TXT", "f40.TXT"}, // the exact name first
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Folder folder;
        const bool folding = foldsCase(folder);
        for (const std::string& name : c.existing)
            folder.create(name, "Line of " + name + "\r\n");
        Rig rig({});
        rig.prompts.boxes.clear();
        rig.prompts.openAnswers = {folder / c.typed, ""};
        rig.form->Open1Click();
        const std::string meant = folder / (folding ? c.meantWhereCaseFolds : c.meant);
        if (std::filesystem::exists(meant)) {
            EXPECT_EQ(rig.prompts.boxes, Names{});
            std::string line = contents(meant);
            line.resize(line.size() - 2); // the CR LF
            EXPECT_EQ(rig.form->lines().lineTable().line(1).toString(), PadTo(line, 72));
        } else {
            EXPECT_EQ(rig.prompts.boxes,
                      Names{"Warning: " + meant + ": Error 2 opening text file for reading \n" +
                            reason(2, "No such file or directory")});
        }
        // The next dialog offers the name meant.
        rig.form->LoadTextFile();
        ASSERT_EQ(rig.prompts.requests.size(), 2u);
        EXPECT_EQ(rig.prompts.requests[0].fileName, "");
        EXPECT_EQ(rig.prompts.requests[1].fileName, meant);
        EXPECT_EQ(rig.prompts.requests[1].title, "Open MIDI Text File");
        EXPECT_EQ(rig.prompts.requests[1].filter, "Text files (*.txt)|*.TXT");
        EXPECT_EQ(rig.prompts.requests[1].defaultExtension, "TXT");
    }
}

// A file that another program holds open without sharing it: Windows
// refuses to open it, for the load as for the save, and both boxes say why
// under the number, in the same words.
TEST(FormBehaviour, AFileHeldByAnotherProgramIsSaidSoBothWays)
{
#ifndef _WIN32
    GTEST_SKIP() << "only Windows refuses to open a file that another program holds open";
#else
    Folder folder;
    folder.create("held.txt", PadTo("Held", 72) + " 1\r\n");
    const std::string held = folder / "held.txt";
    const HANDLE holder = CreateFileW(std::filesystem::path(held).wstring().c_str(), GENERIC_READ,
                                      0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Rig rig({});
    rig.prompts.boxes.clear();
    rig.prompts.openAnswers = {held};
    rig.form->LoadTextFile();
    rig.entries.setText(Control::Lbl1, "Mine");
    rig.prompts.saveAnswers = {held};
    rig.form->SaveTextFile();
    CloseHandle(holder);
    const std::string why = std::string("\n") + LockedByAnotherText;
    EXPECT_EQ(rig.prompts.boxes,
              (Names{"Warning: " + held + ": Error 32 opening text file for reading " + why,
                     "Overwrite: " + held,
                     "Warning: " + held + ": Error 32 opening text file for writing " + why}));
    EXPECT_EQ(contents(held), PadTo("Held", 72) + " 1\r\n");
#endif
}

// Saving asks before replacing a file; No goes back to the dialog, which
// offers the name asked about; the name saved is offered the next time.
TEST(FormBehaviour, SaveAsksBeforeReplacingAndRemembersTheName)
{
    Folder folder;
    folder.create("old.txt", "kept\r\n");
    // The name that "old" finds: the file's own, or as typed where case
    // makes no difference.
    const std::string old = folder / (foldsCase(folder) ? "old.TXT" : "old.txt");
    Rig rig({});
    rig.prompts.boxes.clear();
    rig.entries.setText(Control::Lbl1, "Saved");
    rig.prompts.saveAnswers = {folder / "old", folder / "new", ""};
    rig.prompts.overwriteAnswers = {false};
    rig.form->SaveAs1Click();

    EXPECT_EQ(rig.prompts.boxes, (Names{"Overwrite: " + old, "Information: 1 line(s) saved to " +
                                                                 (folder / "new.TXT")}));
    ASSERT_EQ(rig.prompts.requests.size(), 2u);
    EXPECT_TRUE(rig.prompts.requests[0].confirmOverwrite);
    EXPECT_EQ(rig.prompts.requests[0].title, "Save Text File");
    EXPECT_EQ(rig.prompts.requests[1].fileName, old);
    EXPECT_EQ(contents(old), "kept\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "new.TXT"));
    EXPECT_EQ(rig.form->lines().LineCount(), 1);

    rig.form->SaveTextFile(); // cancelled
    ASSERT_EQ(rig.prompts.requests.size(), 3u);
    EXPECT_EQ(rig.prompts.requests[2].fileName, folder / "new.TXT");
}

// A file loaded by any way (the open dialog, a name from outside, also one
// relative to the working folder) is the file the next save dialog starts
// from, its folder and its name, also after a save into another folder.
TEST(FormBehaviour, TheSaveDialogStartsFromTheFileLastLoaded)
{
    struct Load {
        const char* name;
        void (*run)(Rig& rig, const std::string& folder, const std::string& file);
    };
    const Load loads[] = {
        {"open dialog",
         [](Rig& rig, const std::string& folder, const std::string& file) {
             rig.prompts.openAnswers = {folder + file};
             rig.form->LoadTextFile();
         }},
        {"from outside", [](Rig& rig, const std::string& folder,
                            const std::string& file) { rig.form->openFileNamed(folder + file); }},
        {"from outside, relative",
         [](Rig& rig, const std::string& folder, const std::string& file) {
             const std::filesystem::path before = std::filesystem::current_path();
             std::filesystem::current_path(folder);
             rig.form->openFileNamed(file);
             std::filesystem::current_path(before);
         }},
    };
    Folder sets;
    Folder elsewhere;
    sets.create("live.txt", "Live\r\n");
    const std::string setsFolder = sets / "";
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        Rig rig({});
        rig.entries.setText(Control::Lbl1, "Saved");
        rig.prompts.saveAnswers = {elsewhere / "saved.txt"};
        rig.form->SaveTextFile();
        load.run(rig, setsFolder, "live.txt");
        ASSERT_EQ(rig.form->lines().lineTable().line(1).toString(), PadTo("Live", 72));
        rig.prompts.requests.clear();
        rig.form->SaveTextFile(); // cancelled
        ASSERT_EQ(rig.prompts.requests.size(), 1u);
        const std::filesystem::path offered(rig.prompts.requests[0].fileName);
        EXPECT_TRUE(offered.is_absolute()) << offered;
        EXPECT_TRUE(std::filesystem::equivalent(offered, sets / "live.txt")) << offered;
        EXPECT_EQ(offered.filename(), "live.txt");
    }
}

// A save or a load runs on the window's thread, where another program's lock
// can hold it for seconds: all that time the window shows the hourglass and
// says in its caption what it waits for, and both are gone again before the
// box that tells the outcome.
TEST(FormBehaviour, ASaveOrALoadShowsTheWindowWaitingWhileTheFileIsWritten)
{
    Folder folder;
    const std::string file = folder / "lines.TXT";
    folder.create("lines.TXT", "old\r\n");
    Rig rig({});
    rig.prompts.boxes.clear();
    // Into the boxes' record, to show the order; with what the file holds
    // as the hourglass comes and goes.
    rig.view.onCaption = [&rig](const std::string& c) {
        rig.prompts.boxes.push_back("Caption: " + c);
    };
    rig.view.onBusy = [&](bool busy) {
        rig.prompts.boxes.push_back(std::string(busy ? "Busy" : "Idle") + ", file " +
                                    (contents(file) == "old\r\n" ? "old" : "new"));
    };
    const std::string title = ApplicationTitle;

    rig.entries.setText(Control::Lbl1, "Saved");
    rig.prompts.saveAnswers = {file};
    rig.form->SaveAs1Click();
    EXPECT_EQ(
        rig.prompts.boxes,
        (Names{"Overwrite: " + file, "Caption: " + title + " - saving " + file, "Busy, file old",
               "Idle, file new", "Caption: " + title, "Information: 1 line(s) saved to " + file}));
    EXPECT_FALSE(rig.view.isBusy());

    rig.prompts.boxes.clear();
    rig.prompts.openAnswers = {file};
    rig.form->LoadTextFile();
    EXPECT_EQ(rig.prompts.boxes, (Names{"Caption: " + title + " - reading " + file,
                                        "Busy, file new", "Idle, file new", "Caption: " + title}));
    EXPECT_EQ(rig.form->lines().lineTable().line(1).toString(), PadTo("Saved", LineWidth));

    // A save that fails says so with the hourglass and the status gone.
    rig.prompts.boxes.clear();
    rig.entries.setText(Control::Lbl1, "Lost");
    rig.prompts.saveAnswers = {folder / "missing/lines.TXT"};
    rig.form->SaveAs1Click();
    ASSERT_EQ(rig.prompts.boxes.size(), 5u);
    EXPECT_EQ(rig.prompts.boxes[3], "Caption: " + title);
    EXPECT_TRUE(rig.prompts.boxes[4].starts_with("Warning: "));
    EXPECT_FALSE(rig.view.isBusy());
}

// The ways the window ends or replaces its lines, each with what shows that
// it went on.
struct Way {
    const char* name;
    // Runs the way; true when it went on (closed, ended, loaded).
    bool (*run)(Rig& rig, const std::string& otherFile);
};
const Way Ways[] = {
    {"CloseBox", [](Rig& rig, const std::string&) { return rig.form->FormClose(); }},
    {"ExitButton",
     [](Rig& rig, const std::string&) {
         const int ends = rig.view.ends;
         rig.form->ExitProgram();
         return rig.view.ends > ends;
     }},
    {"Load",
     [](Rig& rig, const std::string& otherFile) {
         rig.prompts.openAnswers = {otherFile};
         rig.form->LoadTextFile();
         return rig.form->lines().lineTable().line(1).toString() == PadTo("Other", 72);
     }},
    {"FileFromOutside",
     [](Rig& rig, const std::string& otherFile) {
         rig.form->openFileNamed(otherFile);
         return rig.form->lines().lineTable().line(1).toString() == PadTo("Other", 72);
     }},
};

// The system's number for a file in a folder that does not exist.
#ifdef _WIN32
constexpr const char* MissingFolderError = "3"; // ERROR_PATH_NOT_FOUND
#else
constexpr const char* MissingFolderError = "2"; // ENOENT
#endif

struct UnsavedCase {
    const char* name;
    bool loadFirst;    // the lines come from a file (else the blank start)
    const char* typed; // into Lbl1, not yet stored; nullptr: nothing typed
    Names answers;     // "Yes", "No", "Cancel" in turn
    Names saveDialog;  // the save dialog's answers, in the folder; "" cancels
    bool goesOn;
    Names boxes;           // after the question; "$" stands for the folder
    const char* savedFile; // the file that holds the edit afterwards, or nullptr
};

// Unsaved edits are never lost without a word: every way out or over them
// asks first, and only when the table differs from what was loaded or saved.
TEST(FormBehaviour, UnsavedChangesAreAskedAboutFirst)
{
    const UnsavedCase cases[] = {
        {"BlankStartUnchanged", false, nullptr, {}, {}, true, {}, nullptr},
        {"LoadedUnchanged", true, nullptr, {}, {}, true, {}, nullptr},
        {"TypedBackAsLoaded", true, "Loaded", {}, {}, true, {}, nullptr},
        {"No", false, "Edit", {"No"}, {}, true, {"Question: Save changes to the lines?"}, nullptr},
        {"Cancel",
         true,
         "Edit",
         {"Cancel"},
         {},
         false,
         {"Question: Save changes to the lines?"},
         nullptr},
        {"YesIntoTheLoadedFile",
         true,
         "Edit",
         {"Yes"},
         {},
         true,
         {"Question: Save changes to the lines?", "Information: 1 line(s) saved to $loaded.txt"},
         "loaded.txt"},
        {"YesWithoutANameAsks",
         false,
         "Edit",
         {"Yes"},
         {"new"},
         true,
         {"Question: Save changes to the lines?", "Information: 1 line(s) saved to $new.TXT"},
         "new.TXT"},
        {"YesDialogCancelled",
         false,
         "Edit",
         {"Yes"},
         {""},
         false,
         {"Question: Save changes to the lines?"},
         nullptr},
        {"YesSaveFails",
         false,
         "Edit",
         {"Yes"},
         {"missing/new"},
         false,
         {"Question: Save changes to the lines?",
          std::string("Warning: $missing/new.TXT: Error ") + MissingFolderError +
              " opening text file for writing \n" +
              reason(std::stoi(MissingFolderError), "No such file or directory")},
         nullptr},
    };
    for (const Way& way : Ways) {
        for (const UnsavedCase& c : cases) {
            SCOPED_TRACE(std::string(way.name) + "/" + c.name);
            Folder folder;
            folder.create("loaded.txt", PadTo("Loaded", 72) + " 1\r\n");
            folder.create("other.txt", PadTo("Other", 72) + " 1\r\n");
            Rig rig({"A"});
            if (c.loadFirst) {
                rig.prompts.openAnswers = {folder / "loaded.txt"};
                rig.form->LoadTextFile();
            }
            rig.prompts.boxes.clear();
            if (c.typed)
                rig.entries.setText(Control::Lbl1, c.typed);
            for (const std::string& answer : c.answers)
                rig.prompts.questionAnswers.push_back(answer == "Yes"  ? Answer::Yes
                                                      : answer == "No" ? Answer::No
                                                                       : Answer::Cancel);
            for (const std::string& name : c.saveDialog)
                rig.prompts.saveAnswers.push_back(name.empty() ? name : folder / name);

            EXPECT_EQ(way.run(rig, folder / "other.txt"), c.goesOn);

            Names boxes;
            for (std::string box : c.boxes) {
                if (const auto at = box.find('$'); at != std::string::npos)
                    box.replace(at, 1, folder / "");
                boxes.push_back(box);
            }
            EXPECT_EQ(rig.prompts.boxes, boxes);
            EXPECT_EQ(rig.prompts.requests.size() - (c.loadFirst ? 1 : 0) -
                          (c.goesOn && std::string(way.name) == "Load" ? 1 : 0),
                      c.saveDialog.size());
            if (c.savedFile) {
                std::string saved = contents(folder / c.savedFile);
                EXPECT_EQ(saved.substr(0, 72), PadTo(c.typed, 72));
            }
            // The Exit button leaves the port to the component; a close
            // that went on closed it, one that did not kept it open.
            if (std::string(way.name) == "CloseBox") {
                EXPECT_EQ(rig.midi.openHandles(), c.goesOn ? 0u : 1u);
            }
            if (!c.goesOn && c.typed) {
                EXPECT_TRUE(rig.form->hasUnsavedChanges());
            }
        }
    }
}

// A save through the Save button or a load counts as the state the changes
// are measured against; moving between lines stores what was typed, which
// stays a change.
TEST(FormBehaviour, SavedAndLoadedTablesAreTheMeasure)
{
    Folder folder;
    Rig rig({});
    EXPECT_FALSE(rig.form->hasUnsavedChanges());
    rig.entries.setText(Control::Lbl1, "Edit");
    EXPECT_TRUE(rig.form->hasUnsavedChanges());
    rig.form->NaechsteZeile();
    EXPECT_TRUE(rig.form->hasUnsavedChanges());
    rig.prompts.saveAnswers = {folder / "lines"};
    rig.form->SaveTextFile();
    EXPECT_FALSE(rig.form->hasUnsavedChanges());
    rig.entries.setText(Control::Lbl2, "More");
    EXPECT_TRUE(rig.form->hasUnsavedChanges());
    rig.entries.setText(Control::Lbl2, "");
    EXPECT_FALSE(rig.form->hasUnsavedChanges());

    // A file that cannot be read leaves the measure as it was.
    rig.entries.setText(Control::Lbl2, "More");
    rig.prompts.questionAnswers = {Answer::No};
    rig.prompts.openAnswers = {folder / "absent.txt"};
    rig.form->LoadTextFile();
    EXPECT_TRUE(rig.form->hasUnsavedChanges());
}

// The desktop ends the session: the question when we may ask, Cancel stops
// the end, and a session end that goes on asks nothing when the window
// closes afterwards.
TEST(FormBehaviour, SessionEndAsksOnceWhenItMay)
{
    Rig rig({"A"});
    rig.prompts.boxes.clear();
    EXPECT_TRUE(rig.form->sessionEnding(true)); // nothing changed
    rig.entries.setText(Control::Lbl1, "Edit");
    EXPECT_TRUE(rig.form->sessionEnding(false));
    EXPECT_EQ(rig.prompts.boxes, Names{});
    rig.prompts.questionAnswers = {Answer::Cancel, Answer::No};
    EXPECT_FALSE(rig.form->sessionEnding(true));
    EXPECT_TRUE(rig.form->sessionEnding(true));
    EXPECT_TRUE(rig.form->FormClose());
    EXPECT_EQ(rig.prompts.boxes, (Names{"Question: Save changes to the lines?",
                                        "Question: Save changes to the lines?"}));
}

// While the unsaved-changes question is open, every other way out (or over
// the lines) is refused without a second question; the session end is
// cancelled. The answer to the open question then decides as ever.
TEST(FormBehaviour, NothingGoesOnWhileTheQuestionIsOpen)
{
    struct Second {
        const char* name;
        bool (*run)(Rig& rig); // true when the way went on
    };
    const Second seconds[] = {
        {"close box", [](Rig& rig) { return rig.form->FormClose(); }},
        {"Exit button",
         [](Rig& rig) {
             rig.form->ExitProgram();
             return rig.view.ends > 0;
         }},
        {"File > Exit",
         [](Rig& rig) {
             rig.form->Exit1Click();
             return rig.view.closes > 0;
         }},
        {"session end", [](Rig& rig) { return rig.form->sessionEnding(true); }},
        {"Load",
         [](Rig& rig) {
             rig.form->LoadTextFile();
             return !rig.prompts.requests.empty();
         }},
        {"file from outside",
         [](Rig& rig) {
             rig.form->openFileNamed("absent.txt");
             return rig.prompts.boxes.size() > 1;
         }},
    };
    for (const Second& second : seconds) {
        SCOPED_TRACE(second.name);
        Rig rig({"A"});
        rig.prompts.boxes.clear();
        rig.entries.setText(Control::Lbl1, "Edit");
        bool wentOn = true;
        bool open = false;
        rig.prompts.whileAsking = [&] {
            open = rig.form->questionOpen();
            wentOn = second.run(rig);
        };
        rig.prompts.questionAnswers = {Answer::No};
        EXPECT_TRUE(rig.form->FormClose()); // No: the first way goes on
        EXPECT_TRUE(open);
        EXPECT_FALSE(wentOn);
        EXPECT_FALSE(rig.form->questionOpen());
        EXPECT_EQ(rig.view.ends, 0);
        EXPECT_EQ(rig.view.closes, 0);
        EXPECT_EQ(rig.prompts.boxes, Names{"Question: Save changes to the lines?"});
    }
}

// Page Down and Page Up in an entry field are the spin button's arrows,
// each storing the field first; Ctrl+L goes into the line number, selected.
TEST(FormBehaviour, KeysStepLinesAndReachTheLineNumber)
{
    Rig rig({});
    rig.entries.setText(Control::Lbl1, "First");
    // Every entry field steps lines by its page keys.
    for (const char* field : {"Lbl1", "Lbl5", "Lbl10", "Lbl11", "LblHex", "LblZeile"}) {
        SCOPED_TRACE(field);
        ASSERT_NE(bindingOf(field), nullptr);
        EXPECT_EQ(bindingOf(field)->pageDown, &FormBehaviour::NaechsteZeile);
        EXPECT_EQ(bindingOf(field)->pageUp, &FormBehaviour::VorigeZeile);
    }
    (rig.form.get()->*bindingOf("Lbl1")->pageDown)();
    EXPECT_EQ(rig.form->lines().CurrentLine(), 2);
    EXPECT_EQ(rig.form->lines().lineTable().line(1).toString(), PadTo("First", 72));
    rig.entries.setText(Control::Lbl1, "Second");
    (rig.form.get()->*bindingOf("Lbl1")->pageUp)();
    EXPECT_EQ(rig.form->lines().CurrentLine(), 1);
    EXPECT_EQ(rig.form->lines().lineTable().line(2).toString(), PadTo("Second", 72));

    ASSERT_EQ(bindingOf("LblZeile")->key, std::string("Ctrl+L"));
    (rig.form.get()->*bindingOf("LblZeile")->keyRuns)();
    EXPECT_EQ(rig.view.lineNumberFocused, 1);
    EXPECT_EQ(rig.entries.selectAllCount(), 1);
}

// The window keeps the table's place where it fits, and moves just inside
// the available area where it would not; a window larger than the area
// keeps its top left corner in it.
TEST(FormPlace, InsideTheAvailableArea)
{
    struct Case {
        const char* name;
        Point place;
        Size window;
        Rect available;
        Point expected;
    };
    const Case cases[] = {
        {"fits", {36, 236}, {800, 520}, {0, 0, 1024, 768}, {36, 236}},
        {"scale 2 on 1600x1200", {36, 236}, {800, 520}, {0, 0, 800, 600}, {0, 80}},
        {"144 DPI below a panel", {54, 354}, {1200, 780}, {0, 30, 1280, 770}, {54, 30}},
        {"larger than the area", {36, 236}, {1600, 1040}, {0, 0, 800, 600}, {0, 0}},
        {"second screen to the left", {36, 236}, {800, 520}, {-1280, 0, 1280, 1024}, {-800, 236}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point got = placeInside(c.place, c.window, c.available);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

// Where the frame does not fit, it is cut to the area and lies wholly in
// it; where it fits it keeps its size and moves as placeInside says.
TEST(FormPlace, AFrameLargerThanTheAreaIsCutToIt)
{
    struct Case {
        const char* name;
        Point place;
        Size frame;
        Rect available;
        Rect expected;
    };
    const Case cases[] = {
        {"fits", {36, 236}, {794, 520}, {0, 0, 1280, 1024}, {36, 236, 794, 520}},
        {"scale 1.5 on 1280x800: moved up",
         {36, 236},
         {794, 543},
         {0, 0, 853, 533},
         {36, 0, 794, 533}},
        {"scale 2 on 1280x800: cut both ways",
         {36, 236},
         {794, 543},
         {0, 0, 640, 400},
         {0, 0, 640, 400}},
        {"192 DPI below a panel", {72, 472}, {1600, 1000}, {0, 30, 1280, 770}, {0, 30, 1280, 770}},
        {"taller only, second screen",
         {36, 236},
         {794, 543},
         {-1280, 0, 1280, 500},
         {-794, 0, 794, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect got = frameInside(c.place, c.frame, c.available);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

// SysEx files ---------------------------------------------------------------

std::string sysExBytes(std::size_t size, int seed = 0)
{
    std::string m(1, char(0xF0));
    for (std::size_t i = 0; i + 2 < size; ++i)
        m += char((seed + int(i)) & 0x7F);
    return m + char(0xF7);
}

std::vector<TextLine> textLines(const Names& texts)
{
    std::vector<TextLine> lines;
    for (const std::string& text : texts) {
        TextLine line = TextLine::fromText(text);
        line.setTag(!text.empty() && text.back() == '$');
        lines.push_back(line);
    }
    return lines;
}

// The import asks first, naming the lines it replaces, and changes nothing
// unless the answer is Yes; then the active line is the first hex line, its
// run sends exactly the file's bytes, and every line exported gives the
// file back.
TEST(FormBehaviour, ImportAsksThenReplacesTheLinesAndSendsTheFilesBytes)
{
    Folder folder;
    // Together over 1024 bytes: a run of 1000 bytes (30 lines), a blank
    // line, a run of 30 (1 line).
    const std::string dump = sysExBytes(1000) + sysExBytes(30, 5);
    folder.create("dump.syx", dump);
    Rig rig({"A"});
    Names texts(20, "");
    texts[0] = "first";
    texts[11] = "old";
    texts[19] = "old";
    rig.form->lines().loadLines(textLines(texts), 12);
    const LineTable before = rig.form->lines().lineTable();
    rig.prompts.boxes.clear();

    rig.prompts.openAnswers = {folder / "dump"};
    rig.prompts.questionAnswers = {Answer::No};
    rig.form->ImportSysEx1Click();
    EXPECT_EQ(rig.prompts.boxes, Names{"Question: Lines 12 to 43 will be replaced. Go on?"});
    ASSERT_EQ(rig.prompts.requests.size(), 1u);
    EXPECT_EQ(rig.prompts.requests[0].title, "Import SysEx File");
    EXPECT_EQ(rig.prompts.requests[0].filter, "SysEx files (*.syx)|*.SYX");
    EXPECT_EQ(rig.prompts.requests[0].defaultExtension, "SYX");
    EXPECT_TRUE(rig.form->lines().lineTable() == before);

    rig.prompts.openAnswers = {folder / "dump.syx"};
    rig.prompts.questionAnswers = {Answer::Yes};
    rig.form->ImportSysEx1Click();
    // The name the first dialog gave, as the file meant: its own, or as
    // typed with the extension where case makes no difference.
    EXPECT_EQ(rig.prompts.requests.back().fileName,
              folder / (foldsCase(folder) ? "dump.SYX" : "dump.syx"));
    const LineTable& table = rig.form->lines().lineTable();
    EXPECT_EQ(table.line(1).toString().substr(0, 5), "first");
    EXPECT_TRUE(table.line(11).isBlank());
    EXPECT_TRUE(table.line(41).isHex());
    EXPECT_TRUE(table.line(42).isBlank());
    EXPECT_TRUE(table.line(43).isHex());
    EXPECT_TRUE(table.line(44).isBlank());
    EXPECT_EQ(rig.form->lines().CurrentLine(), 12);
    EXPECT_TRUE(rig.entries.hexState());
    EXPECT_EQ(rig.entries.text(Control::LblHex).substr(0, 8), "F0000102");
    EXPECT_EQ(rig.form->lines().LineCount(), 43);

    rig.form->SendTextToMIDI();
    ASSERT_EQ(rig.midi.sent.size(), 1u);
    EXPECT_EQ(std::string(rig.midi.sent[0].bytes.begin(), rig.midi.sent[0].bytes.end()),
              dump.substr(0, 1000));

    // Every line, one file: "first", then the two runs, and line 20's
    // "old" is gone under the first run.
    rig.prompts.boxes.clear();
    rig.prompts.questionAnswers = {Answer::Yes, Answer::No};
    rig.prompts.saveAnswers = {folder / "back"};
    rig.form->ExportSysEx1Click();
    ASSERT_EQ(rig.prompts.boxes.size(), 3u);
    EXPECT_EQ(rig.prompts.boxes[0], "Question: Export every line (3 telegrams: each text line and "
                                    "each hex run), not only line 12?");
    const std::string back = contents(folder / "back.SYX");
    ASSERT_EQ(back.size(), 96 + dump.size());
    EXPECT_EQ(back.substr(96), dump);
    EXPECT_EQ(rig.prompts.boxes[2], "Information: " + std::to_string(96 + dump.size()) +
                                        " byte(s) exported to " + (folder / "back.SYX"));
}

// What cannot be imported is refused in a box that says why; nothing is
// asked and nothing changes. Broken messages are said in the words of a
// send of the same bytes.
TEST(FormBehaviour, ImportRefusalsChangeNothing)
{
    Folder folder;
    folder.create("stray.syx", sysExBytes(5) + char(0xF7));
    folder.create("long.syx", sysExBytes(1025));
    folder.create("big.syx", sysExBytes(1000) + sysExBytes(100));
    const std::string broken = "F7 ends a SysEx that no F0 began. A hex run must form complete "
                               "MIDI messages; nothing was ";
    const struct {
        const char* file;
        int at;
        std::string box;
    } cases[] = {
        {"stray.syx", 1, "Byte 6 of the file: " + broken + "imported."},
        {"long.syx", 1,
         "Bytes 1 to 1025 of the file (one message) hold 1025 bytes, but a hex run sends at most "
         "1024. Nothing was imported."},
        {"big.syx", 70,
         "The file needs 34 lines from line 70 on, but 31 are left (to line 100), which would "
         "hold its first 1 of 2 messages (1000 of 1100 bytes). Nothing was imported."},
        {"missing.syx", 1,
         "Error " + std::to_string(desktopErrorNumber(ENOENT)) + " reading SysEx file.\n" +
             fileErrorReason(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rig rig({});
        rig.form->lines().loadLines(textLines({"kept"}), c.at);
        const LineTable before = rig.form->lines().lineTable();
        rig.prompts.boxes.clear();
        rig.prompts.openAnswers = {folder / c.file};
        rig.prompts.questionAnswers = {Answer::Yes};
        rig.form->ImportSysEx1Click();
        EXPECT_EQ(rig.prompts.boxes, Names{"Warning: " + (folder / c.file) + ": " + c.box});
        EXPECT_TRUE(rig.form->lines().lineTable() == before);
    }

    // The same bytes in a hex line, sent.
    Rig rig({"A"});
    rig.form->lines().loadLines(textLines({"F0 00 01 02 F7 F7$"}), 1);
    rig.prompts.boxes.clear();
    rig.form->SendTextToMIDI();
    EXPECT_EQ(rig.prompts.boxes, Names{"Error: Line 1, column 16: " + broken + "sent."});
}

// Export writes what Send sends: the text telegram of a text line, the
// run from the active line of a hex line; every line as one file or a file
// per line; an existing file is asked about, and No goes back to the
// dialog; a run that Send refuses is refused in its words.
TEST(FormBehaviour, ExportWritesWhatSendSends)
{
    Folder folder;
    const std::vector<TextLine> lines =
        textLines({"Hello", "", "F0 01$", "02 F7$", "", "World", "F0 F7 F7$"});
    {
        SCOPED_TRACE("the active text line, no question while it is the only line");
        Rig rig({});
        rig.form->lines().loadLines(textLines({"Hello"}), 1);
        rig.prompts.boxes.clear();
        rig.prompts.saveAnswers = {folder / "hello"};
        rig.form->ExportSysEx1Click();
        const TextTelegram t = BuildTextTelegram(TextLine::fromText("Hello"));
        EXPECT_EQ(contents(folder / "hello.SYX"), std::string(t.begin(), t.end()));
        EXPECT_EQ(rig.prompts.boxes,
                  Names{"Information: 96 byte(s) exported to " + (folder / "hello.SYX")});
        EXPECT_EQ(rig.prompts.requests.back().title, "Export as SysEx File");
        EXPECT_TRUE(rig.prompts.requests.back().confirmOverwrite);
    }
    {
        SCOPED_TRACE("the run from the active line, over an existing file after a No");
        folder.create("run.syx", "old");
        Rig rig({});
        rig.form->lines().loadLines(lines, 3);
        rig.prompts.boxes.clear();
        rig.prompts.questionAnswers = {Answer::No};
        rig.prompts.saveAnswers = {folder / "run.syx", folder / "run.syx"};
        rig.prompts.overwriteAnswers = {false, true};
        rig.form->ExportSysEx1Click();
        EXPECT_EQ(rig.prompts.requests.size(), 2u);
        EXPECT_EQ(rig.prompts.boxes[1], "Overwrite: " + (folder / "run.syx"));
        EXPECT_EQ(contents(folder / "run.syx"), "\xF0\x01\x02\xF7");
        rig.prompts.boxes.clear();
        // The same from line 4 is refused: it is refused when sent, too.
        rig.form->lines().loadLines(lines, 4);
        rig.prompts.questionAnswers = {Answer::No};
        rig.form->ExportSysEx1Click();
        EXPECT_EQ(rig.prompts.boxes.back(), "Warning: Line 4, column 1: data byte 02 has no "
                                            "status byte before it. A hex run must form complete "
                                            "MIDI messages; nothing was exported.");
    }
    {
        SCOPED_TRACE("every line refuses the broken run at line 7");
        Rig rig({});
        rig.form->lines().loadLines(lines, 1);
        rig.prompts.questionAnswers = {Answer::Yes, Answer::Yes};
        rig.prompts.saveAnswers = {folder / "never"};
        rig.form->ExportSysEx1Click();
        EXPECT_EQ(rig.prompts.boxes.back(), "Warning: Line 7, column 7: F7 ends a SysEx that no "
                                            "F0 began. A hex run must form complete MIDI "
                                            "messages; nothing was exported.");
        EXPECT_FALSE(std::filesystem::exists(folder / "never.SYX"));
    }
    {
        SCOPED_TRACE("a file per line");
        std::vector<TextLine> good = lines;
        good.pop_back();
        Rig rig({});
        rig.form->lines().loadLines(good, 1);
        rig.prompts.boxes.clear();
        rig.prompts.questionAnswers = {Answer::Yes, Answer::Yes};
        rig.prompts.saveAnswers = {folder / "song.syx"};
        rig.form->ExportSysEx1Click();
        EXPECT_EQ(contents(folder / "song-02.syx"), "\xF0\x01\x02\xF7");
        const TextTelegram world = BuildTextTelegram(TextLine::fromText("World"));
        EXPECT_EQ(contents(folder / "song-03.syx"), std::string(world.begin(), world.end()));
        EXPECT_EQ(contents(folder / "song-01.syx").size(), 96u);
        EXPECT_FALSE(std::filesystem::exists(folder / "song-04.syx"));
        EXPECT_FALSE(std::filesystem::exists(folder / "song.syx"));
        EXPECT_EQ(rig.prompts.boxes.back(), "Information: 196 byte(s) exported to 3 files, " +
                                                (folder / "song-01.syx") + " to " +
                                                (folder / "song-03.syx"));
    }
}

} // namespace
