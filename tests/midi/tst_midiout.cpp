// TMidiOutput over the simulated MIDI system: selection, open, close, long
// messages and their buffers, and every failure the component reports.

#include "BasicRecordingPrompts.h"
#include "CaseNames.h"
#include "RaisedBy.h"
#include "SharedBlockFaults.h"
#include "SimulatedMidiSystem.h"
#include "midi/MidiOut.h"
#include "midi/QueuedMessageWindows.h"
#include "midi/SharedBlock.h"
#include "prompts/Prompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace korvan;
using RecordingPrompts = korvan::test::StdRecordingPrompts;
using korvan::test::failNextSharedBlockAllocations;
using korvan::test::RowName;
using namespace std::chrono_literals;

namespace {

// The warning of an open refused because another program holds the port.
constexpr const char* HeldPortBox = "Could not access MIDI output device\nAnother program is "
                                    "using the MIDI port; close that program or pick another port.";

using Texts = std::vector<std::string>;

// Derives the capabilities from voices so that a reading shows which port it came from: 2 voices
// give 4 notes, driver version 0x0502, technology 0x0702, channel mask 0x00F2 and support 0x12.
// With 0 voices only the fixed parts remain.
SimulatedMidiSystem::Port port(const std::string& name, std::uint16_t voices = 0)
{
    SimulatedMidiSystem::Port p;
    p.name = name;
    p.voices = voices;
    p.notes = std::uint16_t(voices * 2);
    p.driverVersion = 0x0500u + voices;
    p.technology = std::uint16_t(0x0700 + voices); // only the low byte is kept
    p.channelMask = std::uint16_t(0x00F0 + voices);
    p.support = 0x10u + voices;
    return p;
}

// What the component shows of its selected port.
struct Selection {
    int id;
    std::string name;
    std::uint32_t driverVersion;
    // One byte wide although a port's technology is set as 16 bits: 0x0702 is expected to read as
    // 2.
    std::uint8_t technology;
    std::uint16_t voices, notes, channelMask;
    std::uint32_t support;
    // The defaulted comparison covers all the fields, so one EXPECT_EQ notices a change in any of
    // them.
    bool operator==(const Selection&) const = default;
};

// Takes a snapshot by value, which a test can hold across a call that must leave the selection
// alone. The values stand in the order of the struct's fields, since the braces fill them by
// position.
Selection selection(const TMidiOutput& o)
{
    return {o.DeviceID(),   o.ProductName(), o.CapsDriverVersion(), o.CapsTechnology(),
            o.CapsVoices(), o.CapsNotes(),   o.CapsChannelMask(),   o.CapsSupport()};
}

// Counts up from seed and wraps after 255, so a test can tell a shifted or swapped buffer from the
// right one: bytes(1024, 7) begins 7, 8, 9 and starts again at 0 after 249 bytes.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t seed = 1)
{
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(seed + i);
    return b;
}

// googletest prints both sides of a failed comparison through this operator. technology is cast to
// int because a uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& out, const Selection& s)
{
    return out << "{id " << s.id << ", \"" << s.name << "\", driver " << s.driverVersion
               << ", technology " << int(s.technology) << ", voices " << s.voices << ", notes "
               << s.notes << ", channels " << s.channelMask << ", support " << s.support << "}";
}

// Fixes the error type for the tests below. The leading :: is needed because this wrapper hides
// the shared helper of the same name.
template <typename F> std::string raisedBy(F f)
{
    return ::raisedBy<EmidioutputError>(f);
}

// A component over three simulated ports, its hidden window made by the
// windows of a program without an event loop; every test ends with no
// shared block left behind.
class MidiOutput : public testing::Test {
protected:
    // The block count is read before any component exists, so that TearDown can demand the same
    // number after the last one is gone. The simulated system and the prompts must be there before
    // make, which builds the component over them.
    void SetUp() override
    {
        blocksBefore = liveSharedBlocks();
        sim = std::make_unique<SimulatedMidiSystem>();
        prompts = std::make_unique<RecordingPrompts>();
        make({port("Alpha", 1), port("Beta", 2), port("Gamma", 3)});
    }
    // The component goes first, since a live one may still own blocks. Setting the failure count
    // to 0 keeps an unused allocation failure from reaching the next test.
    void TearDown() override
    {
        out.reset();
        failNextSharedBlockAllocations(0);
        // Whatever a test did, destroying the component leaves no block behind.
        EXPECT_EQ(liveSharedBlocks(), blocksBefore);
    }

    // Replaces the component, so a test can start again with other ports. The simulated system
    // stays the same one, and the calls it has recorded so far stay with it.
    void make(std::vector<SimulatedMidiSystem::Port> ports)
    {
        // The old component must be gone before the port list changes under it; its destructor may
        // still have a port to close.
        out.reset();
        sim->ports = std::move(ports);
        out = std::make_unique<TMidiOutput>(portWindows, *sim, *prompts);
    }
    void openPort(int id)
    {
        out->setDeviceID(id);
        // A failed ASSERT in a helper returns only from the helper; the test that called it runs
        // on.
        ASSERT_TRUE(out->OpenPort());
    }
    // Handles what the system has posted to the component, and what handling
    // that posts in turn.
    void deliverCompletions()
    {
        // The condition never holds, so the time limit of zero is what ends the call once the
        // posted messages are handled.
        portWindows.deliverUntil([] { return false; }, 0ms);
    }

    // Members are destroyed in reverse order, so out, declared after the windows, the system and
    // the prompts it was built over, goes before them.
    QueuedMessageWindows portWindows;
    std::unique_ptr<SimulatedMidiSystem> sim;
    std::unique_ptr<RecordingPrompts> prompts;
    std::unique_ptr<TMidiOutput> out;
    std::size_t blocksBefore = 0;
};

// A new component has number 0 but no name and no capabilities: nothing is selected until a test
// sets a number or a name. The callback block is also absent until the first open.
TEST_F(MidiOutput, CreatedClosedWithPortCount)
{
    EXPECT_EQ(out->PortCount(), 3);
    EXPECT_TRUE(out->PortClosed());
    EXPECT_FALSE(out->OpenSucceeded());
    EXPECT_EQ(out->PortHandle(), MidiOutHandle(0));
    EXPECT_TRUE(out->PortWindow() != nullptr);
    EXPECT_TRUE(out->CallbackBlock() == nullptr);
    EXPECT_EQ(out->LastResult(), 0);
    EXPECT_EQ(selection(*out), (Selection{0, "", 0, 0, 0, 0, 0, 0}));

    make({});
    EXPECT_EQ(out->PortCount(), 0);
}

TEST_F(MidiOutput, DeviceIdNamesPortsInOrder)
{
    Texts names;
    for (int k = 0; k < out->PortCount(); ++k) {
        out->setDeviceID(k);
        names.push_back(out->ProductName());
        // SetUp gave port k the value k + 1, so Beta, number 1, must show 2 voices, 4 notes and
        // channel mask 0xF2.
        const auto v = std::uint16_t(k + 1);
        EXPECT_EQ(selection(*out),
                  (Selection{k, out->ProductName(), 0x0500u + v, std::uint8_t(v), v,
                             std::uint16_t(2 * v), std::uint16_t(0xF0 + v), 0x10u + v}));
        EXPECT_EQ(out->LastResult(), 0);
    }
    EXPECT_EQ(names, (Texts{"Alpha", "Beta", "Gamma"}));

    // The capability record holds 31 characters of a longer name; the port
    // still goes by its whole name, and is found by it.
    make({port(std::string(40, 'x'))});
    // The name field of the capability record has to keep room for its closing NUL, so the 40
    // characters arrive there as 31. ProductName must not be taken from that field alone.
    out->setDeviceID(0);
    EXPECT_EQ(out->ProductName(), std::string(40, 'x'));
    MidiOutCaps caps;
    EXPECT_EQ(sim->midiOutGetDevCaps(0, &caps, sizeof caps), MidiError::NoError);
    EXPECT_EQ(std::string(caps.szPname), std::string(31, 'x'));
    // The search also goes by the whole name: all 40 characters find the port, and the 31 that the
    // record holds do not.
    out->setDeviceID(0);
    out->setProductName(std::string(40, 'x'));
    EXPECT_EQ(out->DeviceID(), 0);
    EXPECT_TRUE(
        raisedBy([&] { out->setProductName(std::string(31, 'x')); }).ends_with("not installed"));
}

// portsLeft is the number of ports that remain when the number is set; less than 3 stands for
// ports unplugged after the component was made.
struct DeviceIdCase {
    std::string name;
    int value;
    bool open;
    int portsLeft;
    std::string message;
};

class DeviceIdRefused : public MidiOutput, public testing::WithParamInterface<DeviceIdCase> {};

TEST_P(DeviceIdRefused, KeepsTheSelection)
{
    const DeviceIdCase& c = GetParam();
    openPort(0);
    if (!c.open)
        out->ClosePort();
    // The ports go after the component has been made, so number 2 with two ports left is refused
    // only if the present count is used and not the one from the start.
    sim->ports.resize(std::size_t(c.portsLeft));
    const Selection before = selection(*out);
    const std::size_t capsQueries = sim->callCount("midiOutGetDevCaps");

    EXPECT_EQ(raisedBy([&] { out->setDeviceID(c.value); }), c.message);
    EXPECT_EQ(selection(*out), before);
    // A refused number must not reach the capability query, so the check has to come before the
    // system is asked about the port.
    EXPECT_EQ(sim->callCount("midiOutGetDevCaps"), capsQueries);
    EXPECT_EQ(out->PortClosed(), !c.open);
}

INSTANTIATE_TEST_SUITE_P(
    MidiOutput, DeviceIdRefused,
    testing::Values(DeviceIdCase{"port open", 1, true, 3,
                                 "Change to DeviceID while device was open"},
                    DeviceIdCase{"equal to the count", 3, false, 3, "Invalid device ID"},
                    DeviceIdCase{"far above the count", 70000, false, 3, "Invalid device ID"},
                    DeviceIdCase{"negative", -1, false, 3, "Invalid device ID"},
                    DeviceIdCase{"port gone since start-up", 2, false, 2, "Invalid device ID"}),
    RowName());

TEST_F(MidiOutput, DeviceIdCapabilityQueryFails)
{
    out->setDeviceID(0);
    // Only port 1 fails its query; port 0 has been selected before this and supplies the name and
    // capabilities that remain.
    sim->ports[1].capsResult = MidiError::NoDriver;
    const Selection before = selection(*out);

    EXPECT_EQ(raisedBy([&] { out->setDeviceID(1); }),
              std::string(midiErrorText(MidiError::NoDriver)));
    EXPECT_EQ(out->DeviceID(), 1); // the number is taken, the rest is not
    EXPECT_EQ(out->LastResult(), MidiError::NoDriver);
    // Everything is expected to be Alpha's except the number, which is already 1 when the query
    // fails.
    Selection expected = before;
    expected.id = 1;
    EXPECT_EQ(selection(*out), expected);
}

// id is the expected port number, counted from 0.
struct FirstOfNameCase {
    std::string name;
    Texts names;
    std::string wanted;
    int id;
};

class ProductNameSelectsFirstPortOfThatName : public MidiOutput,
                                              public testing::WithParamInterface<FirstOfNameCase> {
};

TEST_P(ProductNameSelectsFirstPortOfThatName, AndItsCapabilities)
{
    const FirstOfNameCase& c = GetParam();
    std::vector<SimulatedMidiSystem::Port> ports;
    // Port i gets i + 1 voices, so the voices tell ports of one name apart: with "Same" at 1 and
    // 2, the right answer shows 2 voices and the wrong one 3.
    for (std::size_t i = 0; i < c.names.size(); ++i)
        ports.push_back(port(c.names[i], std::uint16_t(i + 1)));
    make(ports);

    out->setProductName(c.wanted);
    EXPECT_EQ(out->DeviceID(), c.id);
    EXPECT_EQ(out->ProductName(), c.wanted);
    EXPECT_EQ(out->CapsVoices(), c.id + 1);
    EXPECT_TRUE(prompts->texts(RecordingPrompts::Box::Warning).empty());
}

INSTANTIATE_TEST_SUITE_P(
    MidiOutput, ProductNameSelectsFirstPortOfThatName,
    testing::Values(FirstOfNameCase{"third port", {"Alpha", "Beta", "Gamma"}, "Gamma", 2},
                    FirstOfNameCase{"two ports of one name", {"x", "Same", "Same"}, "Same", 1},
                    FirstOfNameCase{"name with blanks", {"a", "Port 1 (out)"}, "Port 1 (out)", 1}),
    RowName());

struct NotInstalledCase {
    std::string name;
    std::string wanted;
    int portsLeft;
};

class ProductNameNotInstalled : public MidiOutput,
                                public testing::WithParamInterface<NotInstalledCase> {};

// A name matches only as a whole and in the same letter case, and only among the ports present
// now. Each refusal names the wanted port and leaves Beta, chosen first, selected.
TEST_P(ProductNameNotInstalled, KeepsTheSelection)
{
    const NotInstalledCase& c = GetParam();
    out->setDeviceID(1);
    sim->ports.resize(std::size_t(c.portsLeft));
    const Selection before = selection(*out);

    EXPECT_EQ(raisedBy([&] { out->setProductName(c.wanted); }),
              "MIDI output Device " + c.wanted + " not installed");
    EXPECT_EQ(selection(*out), before);
}

INSTANTIATE_TEST_SUITE_P(MidiOutput, ProductNameNotInstalled,
                         testing::Values(NotInstalledCase{"other letter case", "gamma", 3},
                                         NotInstalledCase{"a prefix of a name", "Gam", 3},
                                         NotInstalledCase{"a longer name", "Gamma 2", 3},
                                         NotInstalledCase{"no port at all", "Alpha", 0},
                                         NotInstalledCase{"port removed after start-up", "Gamma",
                                                          2}),
                         RowName());

TEST_F(MidiOutput, ProductNameOfVanishedSelectedPort)
{
    // The name is already the selected one, but its port has gone: the search
    // finds nothing and the number it hands on is the count.
    out->setDeviceID(2);
    // Two ports remain, so the number handed on is 2, which is also the number still selected. It
    // is refused as out of range, hence this text and not the one for a name that is not
    // installed.
    sim->ports.pop_back();
    EXPECT_EQ(raisedBy([&] { out->setProductName("Gamma"); }), "Invalid device ID");
    EXPECT_EQ(out->DeviceID(), 2);
}

TEST_F(MidiOutput, ProductNameSkipsPortWhoseQueryFails)
{
    // The search asks Alpha first, warns, and goes on to Beta. Beta's successful query comes last,
    // which is why LastResult is 0 in spite of the warning.
    sim->ports[0].capsResult = MidiError::NoDriver;
    out->setProductName("Beta");
    EXPECT_EQ(prompts->texts(RecordingPrompts::Box::Warning),
              Texts{"Could not find MIDI output device"});
    EXPECT_EQ(out->DeviceID(), 1);
    EXPECT_EQ(out->LastResult(), 0);

    // Every failing port warns once, and the name may still be missing.
    prompts->shown.clear();
    // Now ports 0 and 2 both fail while "Delta" is sought, so the search passes all three and
    // warns twice before it gives up.
    sim->ports[2].capsResult = MidiError::NoMemory;
    EXPECT_EQ(raisedBy([&] { out->setProductName("Delta"); }),
              "MIDI output Device Delta not installed");
    EXPECT_EQ(prompts->texts(RecordingPrompts::Box::Warning).size(), 2u);
    EXPECT_EQ(out->LastResult(), MidiError::NoMemory); // the last port queried
}

TEST_F(MidiOutput, ProductNameWhileOpen)
{
    openPort(0);
    // The number of calls is taken after the open, so any question put to the system by the
    // refused change would show.
    const std::size_t calls = sim->calls.size();
    EXPECT_EQ(raisedBy([&] { out->setProductName("Beta"); }),
              "Change to ProductName while device was open");
    EXPECT_EQ(out->DeviceID(), 0);
    EXPECT_EQ(out->ProductName(), "Alpha");
    EXPECT_EQ(sim->calls.size(), calls);
}

TEST_F(MidiOutput, OpenPassesWindowAndCallbackBlock)
{
    out->setDeviceID(2);
    // The count is taken before the open, which makes the callback block visible as exactly one
    // more.
    const std::size_t blocks = liveSharedBlocks();
    ASSERT_TRUE(out->OpenPort());
    EXPECT_FALSE(out->PortClosed());
    EXPECT_TRUE(out->OpenSucceeded());
    EXPECT_TRUE(out->PortHandle() != 0);
    EXPECT_EQ(liveSharedBlocks(), blocks + 1);

    // The open must be the last call recorded. Its three arguments are the port number, the hidden
    // window that receives the system's notices, and the callback block.
    const auto& open = sim->calls.back();
    EXPECT_EQ(open.function, "midiOutOpen");
    ASSERT_EQ(open.args.size(), 3u);
    EXPECT_EQ(open.args[0], 2u);
    EXPECT_EQ(open.args[1], reinterpret_cast<std::uintptr_t>(out->PortWindow()));
    EXPECT_EQ(open.args[2], reinterpret_cast<std::uintptr_t>(out->CallbackBlock()));
    const std::uint32_t* block = out->CallbackBlock();
    ASSERT_TRUE(block != nullptr);
    EXPECT_TRUE(block[0] != 0);
    EXPECT_EQ(block[1], 0u);
    EXPECT_EQ(block[3], 0u);

    // One block serves every later open.
    const std::uint32_t* first = out->CallbackBlock();
    out->ClosePort();
    out->setDeviceID(0);
    EXPECT_TRUE(out->OpenPort());
    EXPECT_EQ(out->CallbackBlock(), first);
    EXPECT_EQ(liveSharedBlocks(), blocks + 1);
}

TEST_F(MidiOutput, OpenHeldByAnotherProgram)
{
    openPort(0);
    out->ClosePort();
    // The flag tells how the last open went, not whether a port is open now, so it stays true
    // after the close and turns false only when the next open is refused.
    EXPECT_TRUE(out->OpenSucceeded());

    sim->ports[1].heldByOtherProgram = true;
    out->setDeviceID(1);
    EXPECT_FALSE(out->OpenPort());
    EXPECT_EQ(prompts->texts(RecordingPrompts::Box::Warning), Texts{HeldPortBox});
    EXPECT_TRUE(out->PortClosed());
    EXPECT_FALSE(out->OpenSucceeded());
    EXPECT_EQ(out->LastResult(), MidiError::Allocated);

    // A free port opens again afterwards.
    out->setDeviceID(2);
    EXPECT_TRUE(out->OpenPort());
}

TEST_F(MidiOutput, OpenWithoutCallbackBlock)
{
    // The flag is set by hand first, because an untouched true can be told from a cleared flag,
    // while false would look the same either way.
    out->setOpenSucceeded(true);
    // Exactly one allocation fails, so the second OpenPort at the end gets its block and succeeds.
    // Without a block the system must not be asked to open anything.
    failNextSharedBlockAllocations(1);
    EXPECT_FALSE(out->OpenPort());
    EXPECT_TRUE(out->PortClosed());
    EXPECT_TRUE(out->OpenSucceeded()); // the flags keep their values
    EXPECT_TRUE(out->CallbackBlock() == nullptr);
    EXPECT_EQ(sim->callCount("midiOutOpen"), 0u);
    EXPECT_TRUE(prompts->texts(RecordingPrompts::Box::Warning).empty());

    EXPECT_TRUE(out->OpenPort());
}

TEST_F(MidiOutput, CloseResetsThenClosesOnce)
{
    openPort(1);
    // The handle is saved here because ClosePort sets it to 0, and both recorded calls must carry
    // the old value.
    const MidiOutHandle handle = out->PortHandle();
    const std::size_t calls = sim->calls.size();
    out->ClosePort();
    ASSERT_EQ(sim->calls.size(), calls + 2);
    // The order matters: the reset ends the messages still queued, and a close is refused while
    // buffers are with the driver.
    EXPECT_EQ(sim->calls[calls].function, "midiOutReset");
    EXPECT_EQ(sim->calls[calls].args[0], handle);
    EXPECT_EQ(sim->calls[calls + 1].function, "midiOutClose");
    EXPECT_EQ(sim->calls[calls + 1].args[0], handle);
    EXPECT_TRUE(out->PortClosed());
    EXPECT_TRUE(out->OpenSucceeded());
    EXPECT_EQ(out->PortHandle(), MidiOutHandle(0));
    EXPECT_EQ(sim->openHandles(), 0u);

    // Closing a closed port calls nothing in the system.
    out->ClosePort();
    EXPECT_EQ(sim->calls.size(), calls + 2);
}

// closeCalls is the number of midiOutClose calls expected: none when the reset before it has
// failed.
struct CloseCase {
    std::string name;
    bool resetFails;
    int closeCalls;
};

class CloseFailures : public MidiOutput, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseFailures, LeaveThePortClosedWithoutAWarning)
{
    const CloseCase& c = GetParam();
    openPort(0);
    (c.resetFails ? sim->failNextReset : sim->failNextClose) = MidiError::Unspecified;
    // Either failure is kept in LastResult alone: the component counts its port as closed, gives
    // up the handle and shows no warning.
    out->ClosePort();
    EXPECT_EQ(out->LastResult(), MidiError::Unspecified);
    EXPECT_EQ(sim->callCount("midiOutClose"), std::size_t(c.closeCalls));
    EXPECT_TRUE(out->PortClosed());
    EXPECT_EQ(out->PortHandle(), MidiOutHandle(0));
    EXPECT_TRUE(prompts->texts(RecordingPrompts::Box::Warning).empty());
}

INSTANTIATE_TEST_SUITE_P(MidiOutput, CloseFailures,
                         testing::Values(CloseCase{"reset fails: close not tried", true, 0},
                                         CloseCase{"close fails", false, 1}),
                         RowName());

TEST_F(MidiOutput, SendCopiesIntoOwnBufferAndReleasesIt)
{
    openPort(0);
    int events = 0;
    // Set by the handler, so that the test can check that the event passes the component itself.
    TMidiOutput* sender = nullptr;
    out->setOnmidioutput([&](TMidiOutput* s) {
        ++events;
        sender = s;
    });
    const std::size_t blocks = liveSharedBlocks();
    std::vector<std::uint8_t> data = bytes(96);
    // A second copy is kept because data is overwritten after the send, and the bytes that went
    // out must be compared with what it held before.
    const std::vector<std::uint8_t> original = data;

    out->SendLongMessage(data.data(), 96);
    std::fill(data.begin(), data.end(), 0); // the caller may reuse its buffer at once

    // A long message takes two blocks, one for its header and one for its data, and both belong to
    // the component until the system is done with them.
    EXPECT_EQ(liveSharedBlocks(), blocks + 2);
    ASSERT_EQ(sim->sent.size(), 1u);
    EXPECT_EQ(sim->sent[0].bytes, original);
    const auto& longMsg = sim->calls.back();
    ASSERT_EQ(longMsg.function, "midiOutLongMsg");
    EXPECT_EQ(longMsg.args[0], out->PortHandle());
    EXPECT_EQ(longMsg.args[2], sizeof(MidiHdr));
    // The fields are read now, while the system still holds the message. After the completion the
    // header's block has been released, and further down only its address is compared.
    auto* header = reinterpret_cast<MidiHdr*>(longMsg.args[1]);
    ASSERT_EQ(header->dwBufferLength, 96u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), header->lpData));
    // dwUser leads from the system's header back to the record of both blocks, which is how a
    // completion can find what it has to release.
    auto* buffer = reinterpret_cast<TMyMidiHdr*>(header->dwUser);
    EXPECT_EQ(buffer->HeaderBlock, header);
    EXPECT_EQ(buffer->DataBlock, header->lpData);
    EXPECT_EQ(sim->callCount("midiOutPrepareHeader"), 1u);

    deliverCompletions();
    EXPECT_EQ(events, 0); // nothing happens before the system reports it done

    EXPECT_TRUE(sim->completeNext());
    deliverCompletions();
    EXPECT_EQ(liveSharedBlocks(), blocks);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(sender, out.get());
    // The header must be unprepared before its block goes, so this call has to follow the
    // completion for the same header address.
    EXPECT_EQ(sim->calls.back().function, "midiOutUnprepareHeader");
    EXPECT_EQ(sim->calls.back().args[1], reinterpret_cast<std::uintptr_t>(header));
}

TEST_F(MidiOutput, TwoBuffersInFlight)
{
    openPort(0);
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    const std::size_t blocks = liveSharedBlocks();

    // The vector from bytes ends with this statement, so the message survives only because the
    // send copied it.
    out->SendLongMessage(bytes(96).data(), 96);
    out->SendLongMessage(bytes(1024, 7).data(), 1024);
    EXPECT_EQ(sim->pendingCount(), 2u);
    // Two messages hold two blocks each. The first completion must release only its own pair,
    // leaving 2 above the start, and the second the rest.
    EXPECT_EQ(liveSharedBlocks(), blocks + 4);
    ASSERT_EQ(sim->sent.size(), 2u);
    EXPECT_EQ(sim->sent[1].bytes, bytes(1024, 7));

    sim->completeNext();
    deliverCompletions();
    EXPECT_EQ(liveSharedBlocks(), blocks + 2);
    EXPECT_EQ(events, 1);
    sim->completeNext();
    deliverCompletions();
    EXPECT_EQ(liveSharedBlocks(), blocks);
    EXPECT_EQ(events, 2);
}

TEST_F(MidiOutput, CloseWithPendingMessagesReleasesEach)
{
    openPort(0);
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    const std::size_t blocks = liveSharedBlocks();
    out->SendLongMessage(bytes(10).data(), 10);
    out->SendLongMessage(bytes(20).data(), 20);

    // The reset inside ClosePort completes both messages, but their notices wait in the window's
    // queue. The handler runs and the blocks are released only when those are delivered, although
    // the port is closed by then.
    out->ClosePort();
    EXPECT_EQ(out->LastResult(), 0); // the reset ended both, so the close worked
    EXPECT_TRUE(out->PortClosed());
    EXPECT_EQ(sim->pendingCount(), 0u);
    EXPECT_EQ(events, 0); // their completions arrive after the close

    deliverCompletions();
    EXPECT_EQ(events, 2);
    EXPECT_EQ(liveSharedBlocks(), blocks);
}

// prepareFails and longMsgFails are the codes that the two system calls return, 0 for success;
// code is the one the component must report.
struct SendFailureCase {
    std::string name;
    bool open;
    int prepareFails;
    int longMsgFails;
    int code;
};

class SendFailures : public MidiOutput, public testing::WithParamInterface<SendFailureCase> {};

TEST_P(SendFailures, RaiseTheTextAndReleaseTheBuffer)
{
    const SendFailureCase& c = GetParam();
    if (c.open)
        openPort(0);
    // Both are set in each row; a 0 leaves that call to succeed. In the closed-port row neither is
    // needed, since the missing handle is refused by itself.
    sim->failNextPrepare = MidiResult(c.prepareFails);
    sim->failNextLongMsg = MidiResult(c.longMsgFails);
    // Counted after the open, so the callback block is already included and only the message's own
    // blocks can change the number.
    const std::size_t blocks = liveSharedBlocks();

    const std::string message = raisedBy([&] { out->SendLongMessage(bytes(96).data(), 96); });
    // The expected text is asked of the component, so the table holds codes only; a code without a
    // text, 999, is raised with the general wording.
    EXPECT_EQ(message, out->ErrorTextOf(MidiResult(c.code)));
    EXPECT_EQ(out->LastResult(), c.code);
    // No completion will come for a refused buffer; it is released at once.
    EXPECT_EQ(liveSharedBlocks(), blocks);
    EXPECT_EQ(sim->pendingCount(), 0u);
    EXPECT_TRUE(sim->sent.empty());

    if (c.open) { // the port still works afterwards
        // A block or an error left over from the failed send would spoil this one; the injected
        // failure must have been used up by the first.
        out->SendLongMessage(bytes(3).data(), 3);
        EXPECT_EQ(sim->sent.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MidiOutput, SendFailures,
    testing::Values(SendFailureCase{"closed port", false, 0, 0, int(MidiError::InvalidHandle)},
                    SendFailureCase{"prepare fails", true, int(MidiError::NoMemory), 0,
                                    int(MidiError::NoMemory)},
                    SendFailureCase{"long message fails", true, 0, int(MidiError::NotReady),
                                    int(MidiError::NotReady)},
                    SendFailureCase{"code without a text", true, 0, 999, 999}),
    RowName());

TEST_F(MidiOutput, SendWithoutMemory)
{
    openPort(0);
    const std::size_t blocks = liveSharedBlocks();
    for (int failing : {1, 2}) { // header block, or header and data block
        SCOPED_TRACE(failing == 1 ? "header block" : "header and data block");
        failNextSharedBlockAllocations(failing);
        EXPECT_EQ(raisedBy([&] { out->SendLongMessage(bytes(8).data(), 8); }),
                  out->ErrorTextOf(MidiError::NoMemory));
        // The count must be back where it was even if one of the two blocks could be had, so a
        // half-made buffer is given back as well.
        EXPECT_EQ(liveSharedBlocks(), blocks);
        EXPECT_EQ(sim->callCount("midiOutPrepareHeader"), 0u);
    }
}

// Destroys the component with one message finished but not yet handled and one still queued. Both
// kinds must release their blocks, the port must be closed and no handler may run.
TEST_F(MidiOutput, DestroyWithPendingReleasesEverything)
{
    openPort(0);
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    out->SendLongMessage(bytes(96).data(), 96);
    out->SendLongMessage(bytes(96).data(), 96);
    sim->completeNext();

    out.reset();
    // Compared with the count from before the component was made, so the callback block has to be
    // gone too, not only the four message blocks.
    EXPECT_EQ(liveSharedBlocks(), blocksBefore);
    EXPECT_EQ(sim->openHandles(), 0u);
    EXPECT_EQ(events, 0); // the owner is gone: its handler is not called
}

// The system took the buffer but its bytes did not go out: the buffer is
// released as always, and the failure is told, never passed as a success.
TEST_F(MidiOutput, FailedTransmissionIsReported)
{
    openPort(0);
    std::vector<MidiResult> failures;
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    out->setOnSendFailed([&](TMidiOutput* sender, MidiResult code) {
        EXPECT_EQ(sender, out.get());
        failures.push_back(code);
    });
    out->SendLongMessage(bytes(96).data(), 96);
    out->SendLongMessage(bytes(96).data(), 96);
    // Both completions are posted before either is handled: the first as a success, the second
    // with NoDevice.
    sim->completeNext();
    sim->completeNext(MidiError::NoDevice);
    deliverCompletions();
    // The ordinary event comes for both messages, since both buffers are released; the failure
    // event comes in addition and only for the second.
    EXPECT_EQ(events, 2);
    EXPECT_EQ(failures, std::vector<MidiResult>{MidiError::NoDevice});
    EXPECT_EQ(out->LastResult(), MidiError::NoDevice);
    EXPECT_EQ(liveSharedBlocks(), blocksBefore + 1); // the callback block alone
}

// openPortLater answers through the hidden window, with OpenPort's warning
// and flags; a port closed or dropped while its open is under way is closed
// again as soon as it opens.
struct OpenLaterCase {
    // opened says how the open ends and is also the answer expected, except after "destroy", when
    // no answer comes.
    std::string name;
    bool held;
    std::string meanwhile; // "", "close" or "destroy"
    bool opened;
    Texts warnings;
};

class OpenLater : public MidiOutput, public testing::WithParamInterface<OpenLaterCase> {};

TEST_P(OpenLater, AnswersOnce)
{
    const OpenLaterCase& c = GetParam();
    auto alpha = port("Alpha", 1);
    alpha.heldByOtherProgram = c.held;
    make({alpha});
    out->setDeviceID(0);
    std::vector<bool> answers;
    // The answers are collected in a list, so a second answer would be noticed as well as a
    // missing one.
    out->openPortLater([&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(out->openPending());
    // The call returns before there is a result: the port still counts as closed and openPending
    // is what tells the two states apart.
    EXPECT_TRUE(out->PortClosed());
    // A second open is refused by an exception while the first is under way, and the first keeps
    // its callback; the checks below still expect its one answer.
    EXPECT_EQ(raisedBy([&] { out->openPortLater({}); }),
              "An open of the MIDI output device is still under way");
    if (c.meanwhile == "close")
        out->ClosePort();
    // Without a component there is nobody left to deliver to; the handle count below is then the
    // proof that the open under way left no port open.
    if (c.meanwhile == "destroy")
        out.reset();
    else
        deliverCompletions();

    // A close during the open is answered with false like a refusal, but without a warning, since
    // the owner asked for it. After the destruction the callback must stay silent.
    EXPECT_EQ(answers,
              c.meanwhile == "destroy" ? std::vector<bool>{} : std::vector<bool>{c.opened});
    // The simulated system may well open the port after the close or the destruction, so it must
    // have been closed again for this count to be 0.
    EXPECT_EQ(sim->openHandles(), std::size_t(c.opened ? 1 : 0));
    EXPECT_EQ(prompts->texts(RecordingPrompts::Box::Warning), c.warnings);
    if (out) {
        EXPECT_FALSE(out->openPending());
        EXPECT_EQ(out->PortClosed(), !c.opened);
        EXPECT_EQ(out->OpenSucceeded(), c.opened);
        EXPECT_EQ(out->PortHandle() != 0, c.opened);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MidiOutput, OpenLater,
    testing::Values(OpenLaterCase{"opens", false, "", true, {}},
                    OpenLaterCase{"held by another program", true, "", false, {HeldPortBox}},
                    OpenLaterCase{"closed meanwhile", false, "close", false, {}},
                    OpenLaterCase{"destroyed meanwhile", false, "destroy", false, {}}),
    RowName());

// A send that comes while an open is under way waits for its answer: the
// bytes go out in order as soon as the port opens, before the owner hears of
// the open; otherwise they end unsent, and only the open's warning says so.
struct SendDuringOpenCase {
    // failures are the codes expected through OnSendFailed, and warnings the texts shown; a
    // message dropped with its open appears in neither by itself.
    std::string name;
    bool held;
    std::string meanwhile; // "", "close", "destroy" or "refuse"
    int sent;              // of the two messages, from the last
    std::vector<MidiResult> failures;
    Texts warnings;
};

class SendDuringAnOpen : public MidiOutput,
                         public testing::WithParamInterface<SendDuringOpenCase> {};

TEST_P(SendDuringAnOpen, WaitsForItsAnswer)
{
    const SendDuringOpenCase& c = GetParam();
    auto alpha = port("Alpha", 1);
    alpha.heldByOtherProgram = c.held;
    make({alpha});
    out->setDeviceID(0);
    std::vector<MidiResult> failed;
    out->setOnSendFailed([&](TMidiOutput*, MidiResult code) { failed.push_back(code); });
    int events = 0;
    out->setOnmidioutput([&](TMidiOutput*) { ++events; });
    std::size_t sentWhenAnswered = 0;
    // Notes how many messages had gone out at the moment of the answer, which shows whether the
    // sending came before it or after it.
    out->openPortLater([&](bool) { sentWhenAnswered = sim->sent.size(); });
    const std::size_t blocks = liveSharedBlocks(); // the callback block is taken

    std::vector<std::uint8_t> first = bytes(10, 1);
    const std::vector<std::uint8_t> second = bytes(20, 50);
    out->SendLongMessage(first.data(), 10);
    // A held message has to own its bytes already: it goes out long after the caller may have
    // changed them, and zeros would arrive if only the pointer were kept.
    std::fill(first.begin(), first.end(), 0); // copied before the send returned
    out->SendLongMessage(second.data(), 20);
    EXPECT_EQ(out->heldCount(), 2u);
    // Each held message has its header and data block from the start, but nothing is prepared yet,
    // because preparing needs the handle of an open port.
    EXPECT_EQ(liveSharedBlocks(), blocks + 4);
    EXPECT_EQ(sim->callCount("midiOutPrepareHeader"), 0u);
    EXPECT_EQ(out->LastResult(), 0);

    if (c.meanwhile == "close") {
        out->ClosePort();
        // The close drops the held messages at once and gives back their blocks, without waiting
        // for the open to be answered.
        EXPECT_EQ(out->heldCount(), 0u);
        EXPECT_EQ(liveSharedBlocks(), blocks);
    }
    // Set only now, after both sends were accepted, so that the failure strikes the first message
    // when it is handed to the port.
    if (c.meanwhile == "refuse")
        sim->failNextPrepare = MidiError::NoMemory;
    if (c.meanwhile == "destroy") {
        out.reset(); // TearDown counts the blocks
        return;
    }
    deliverCompletions();

    const std::vector<std::vector<std::uint8_t>> both{bytes(10, 1), second};
    std::vector<std::vector<std::uint8_t>> arrived;
    for (const SimulatedMidiSystem::Sent& m : sim->sent) {
        EXPECT_EQ(m.handle, out->PortHandle());
        arrived.push_back(m.bytes);
    }
    // Expects the last c.sent of the two messages in their order: 2 means both, 1 the second
    // alone, 0 none.
    EXPECT_EQ(arrived, std::vector<std::vector<std::uint8_t>>(both.end() - c.sent, both.end()));
    // Equal to the final number, so nothing was sent after the owner had its answer. When the port
    // does not open, both are 0.
    EXPECT_EQ(sentWhenAnswered, std::size_t(c.sent));
    EXPECT_EQ(failed, c.failures);
    EXPECT_EQ(prompts->texts(RecordingPrompts::Box::Warning), c.warnings);
    EXPECT_EQ(out->heldCount(), 0u);
    // A message that never reached the port is no completed one.
    sim->completeAll();
    deliverCompletions();
    // Completing whatever is pending must give one event for each message that reached the port; a
    // dropped or refused one gives none.
    EXPECT_EQ(events, c.sent);
    // The starting count included the callback block, which the component keeps even when the open
    // fails.
    EXPECT_EQ(liveSharedBlocks(), blocks);
}

INSTANTIATE_TEST_SUITE_P(
    MidiOutput, SendDuringAnOpen,
    testing::Values(SendDuringOpenCase{"opens", false, "", 2, {}, {}},
                    SendDuringOpenCase{"held by another program", true, "", 0, {}, {HeldPortBox}},
                    // As the reset ends what is queued at an open port.
                    SendDuringOpenCase{"closed meanwhile", false, "close", 0, {}, {}},
                    SendDuringOpenCase{"destroyed meanwhile", false, "destroy", 0, {}, {}},
                    // The first is refused as the port takes it; the second still goes.
                    SendDuringOpenCase{
                        "refused at the hand-over", false, "refuse", 1, {MidiError::NoMemory}, {}}),
    RowName());

// An open that ends without a port, while its owner starts another from the
// answer (a switch made while the first was under way): what was sent in
// between goes to the port that opens in the end.
TEST_F(MidiOutput, HeldMessagesWaitForTheNextOpen)
{
    auto alpha = port("Alpha", 1);
    alpha.heldByOtherProgram = true;
    make({alpha, port("Beta", 2)});
    out->setDeviceID(0);
    std::vector<bool> answers;
    // The answer itself selects another port and starts its open. This works only if the first
    // open no longer counts as under way when the callback runs, because otherwise the second
    // would raise.
    out->openPortLater([&](bool ok) {
        answers.push_back(ok);
        out->setProductName("Beta");
        out->openPortLater([&](bool ok) { answers.push_back(ok); });
    });
    out->SendLongMessage(bytes(96).data(), 96);
    // Alpha refuses; Beta's open is under way.
    ASSERT_TRUE(portWindows.deliverUntil([&] { return !answers.empty(); }, 5s));
    EXPECT_EQ(answers, std::vector<bool>{false});
    // The refused open did not throw the message away, because by the time its answer returned a
    // new open was already under way.
    EXPECT_EQ(out->heldCount(), 1u);
    EXPECT_TRUE(sim->sent.empty());
    // Beta's answer is the second, and the message must have gone to Beta by then, under the
    // handle the component now shows.
    ASSERT_TRUE(portWindows.deliverUntil([&] { return answers.size() == 2; }, 5s));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    ASSERT_EQ(sim->sent.size(), 1u);
    EXPECT_EQ(sim->sent[0].bytes, bytes(96));
    EXPECT_EQ(sim->sent[0].handle, out->PortHandle());
    // Only Alpha's refusal is told; the message that waited through it causes no warning of its
    // own.
    EXPECT_EQ(prompts->texts(RecordingPrompts::Box::Warning), Texts{HeldPortBox});
}

struct ErrorTextCase {
    std::string name;
    int code;
    std::string text;
};

class ErrorTextOf : public MidiOutput, public testing::WithParamInterface<ErrorTextCase> {};

// Checks the wording for a code, and that the text is strictly shorter than the buffer, which
// leaves room for the closing NUL.
TEST_P(ErrorTextOf, FitsTheTextBuffer)
{
    const ErrorTextCase& c = GetParam();
    EXPECT_EQ(out->ErrorTextOf(MidiResult(c.code)), c.text);
    EXPECT_LT(c.text.size(), std::size_t(MidiErrorTextCapacity));
}

// The last row is one above DestinationOverrun, so a range check that lets one code too many
// through would be caught there and not by 12345.
INSTANTIATE_TEST_SUITE_P(
    MidiOutput, ErrorTextOf,
    testing::Values(
        ErrorTextCase{"invalid handle", int(MidiError::InvalidHandle),
                      "The MIDI port is not open (invalid port handle)."},
        ErrorTextCase{"held by another program", int(MidiError::Allocated),
                      "Another program is using the MIDI port; close that program or pick "
                      "another port."},
        ErrorTextCase{"no text for it", 12345, "Specified error number is out of range"},
        ErrorTextCase{"just above the known codes", int(MidiError::DestinationOverrun) + 1,
                      "Specified error number is out of range"}),
    RowName());

} // namespace
