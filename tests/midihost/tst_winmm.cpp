// The Windows MIDI system's own logic over a scripted winmm: the bytes and
// calls it makes, how it reports winmm's refusals, reset and close, the
// device watch, port names, and its threads when it goes.

#include "FakeWinmm.h"
#include "midi/MidiSystem.h"
#include "midihost/winmm/WinmmMidiSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace korvan;
using korvan::test::FakeWinmm;
using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::string>;

// The component's hidden window: records what the system posts to it.
class RecordingWindow : public MessageWindow {
public:
    struct Posted {
        unsigned message;
        std::uintptr_t wParam;
        std::uintptr_t lParam;
    };

    void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back({message, wParam, lParam});
        m_changed.notify_all();
    }
    void deliverPending() override {}

    std::vector<Posted> posted()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    bool waitForPosts(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_posted.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Posted> m_posted;
};

std::vector<std::uint8_t> bytesOf(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(hex);
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// A long message as the port component hands it over.
struct Buffer {
    explicit Buffer(const std::string& hex) : bytes(bytesOf(hex))
    {
        header.lpData = bytes.data();
        header.dwBufferLength = static_cast<std::uint32_t>(bytes.size());
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(&header); }

    std::vector<std::uint8_t> bytes;
    MidiHdr header;
};

WinmmOutCaps device(std::u16string name)
{
    WinmmOutCaps caps;
    caps.szPname = std::move(name);
    return caps;
}

// A fake winmm with two devices, a window and the system over them.
struct Rig {
    explicit Rig(std::chrono::milliseconds poll = 1s, std::chrono::milliseconds bound = 2s)
    {
        fake.setDevices({device(u"Port A"), device(u"Port B")});
        system =
            std::make_unique<WinmmMidiSystem>(std::make_unique<FakeWinmm::Api>(fake), poll, bound);
    }

    MidiOutHandle open(unsigned port = 0)
    {
        MidiOutHandle handle = 0;
        EXPECT_EQ(system->midiOutOpen(&handle, port, &window, 0), MidiError::NoError);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    MidiResult send(MidiOutHandle handle, Buffer& buffer)
    {
        const MidiResult prepared =
            system->midiOutPrepareHeader(handle, &buffer.header, sizeof(MidiHdr));
        if (prepared != MidiError::NoError)
            return prepared;
        return system->midiOutLongMsg(handle, &buffer.header, sizeof(MidiHdr));
    }
    // The calls after the open. A sender that had just queued its SysEx when
    // a reset came resets once more itself: two resets in a row are one here.
    Calls sent()
    {
        Calls calls = fake.calls();
        calls.erase(calls.begin());
        calls.erase(std::unique(calls.begin(), calls.end(),
                                [](const std::string& a, const std::string& b) {
                                    return a == "reset" && b == "reset";
                                }),
                    calls.end());
        return calls;
    }

    FakeWinmm fake;
    RecordingWindow window;
    std::unique_ptr<WinmmMidiSystem> system;
};

void expectDone(const RecordingWindow::Posted& posted, MidiResult result, const Buffer& buffer)
{
    EXPECT_EQ(posted.message, MmMomDone);
    EXPECT_EQ(posted.wParam, result);
    EXPECT_EQ(posted.lParam, buffer.address());
    EXPECT_TRUE(buffer.header.dwFlags & MhdrDone);
    EXPECT_FALSE(buffer.header.dwFlags & MhdrInQueue);
}

} // namespace

// The SysEx goes through a header of the system's own and is awaited before
// the next message; running status is expanded, and the real-time byte goes
// ahead of the note it interrupted, each through midiOutShortMsg.
TEST(WinmmMidiSystem, MixedRunGoesOutWhole)
{
    Rig rig;
    rig.fake.setCompletion(FakeWinmm::Completion::OnCommand);
    const MidiOutHandle handle = rig.open();
    Buffer run("F0 7D 01 02 F7 90 3C 7F 3E F8 7F");

    ASSERT_EQ(rig.send(handle, run), MidiError::NoError);
    // midiOutLongMsg has returned while winmm still holds the SysEx.
    ASSERT_TRUE(rig.fake.waitForCalls(3));
    EXPECT_EQ(rig.sent(), (Calls{"prepare F0 7D 01 02 F7", "long F0 7D 01 02 F7"}));
    EXPECT_TRUE(rig.window.posted().empty());
    EXPECT_TRUE(run.header.dwFlags & MhdrInQueue);

    rig.fake.completeLong();
    ASSERT_TRUE(rig.window.waitForPosts(1));
    EXPECT_EQ(rig.sent(),
              (Calls{"prepare F0 7D 01 02 F7", "long F0 7D 01 02 F7", "unprepare F0 7D 01 02 F7",
                     "short 007F3C90", "short 000000F8", "short 007F3E90"}));
    const auto posted = rig.window.posted();
    ASSERT_EQ(posted.size(), 1u);
    expectDone(posted[0], MidiError::NoError, run);
}

// Some bytes that form no complete message: the whole run is refused with
// the framing's code and nothing of it reaches winmm; the port stays usable.
TEST(WinmmMidiSystem, RunThatFramesBadlyIsRefusedWhole)
{
    const struct {
        const char* run;
        MidiResult result;
    } cases[] = {
        {"F0 7D F7 90 3C 7F F0 7D F7 3C", MidiError::DataWithoutStatus},
        {"F0 7D F7 90 3C 7F 3E", MidiError::IncompleteMessage},
        {"F0 7D F7 90 3C 7F C0", MidiError::IncompleteMessage},
        {"F0 7D F7 90 3C 7F F7", MidiError::StrayEndOfExclusive},
        {"F0 7D F7 90 3C 7F F0 7D 01 90 3C 7F", MidiError::UnterminatedExclusive},
    };
    Rig rig;
    const MidiOutHandle handle = rig.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        Buffer run(c.run);
        EXPECT_EQ(rig.send(handle, run), c.result);
        EXPECT_FALSE(run.header.dwFlags & MhdrInQueue);
        EXPECT_EQ(rig.system->midiOutUnprepareHeader(handle, &run.header, sizeof(MidiHdr)),
                  MidiError::NoError);
    }
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_TRUE(rig.window.posted().empty());

    Buffer good("90 3C 7F");
    ASSERT_EQ(rig.send(handle, good), MidiError::NoError);
    ASSERT_TRUE(rig.window.waitForPosts(1));
    expectDone(rig.window.posted()[0], MidiError::NoError, good);
    EXPECT_EQ(rig.sent(), (Calls{"short 007F3C90"}));
}

// Every refusal of every call comes back as our failure, with our text, at
// the place the call's caller looks: never as success. The codes we name keep
// their number; others, and any too large for our result, become Unspecified.
TEST(WinmmMidiSystem, EveryRefusalIsOurFailure)
{
    const struct {
        unsigned winmm;
        MidiResult ours;
    } codes[] = {
        {1, MidiError::Unspecified},       {2, MidiError::BadDeviceId},
        {4, MidiError::Allocated},         {5, MidiError::InvalidHandle},
        {6, MidiError::NoDriver},          {7, MidiError::NoMemory},
        {8, MidiError::NotSupported},      {11, MidiError::InvalidParameter},
        {64, MidiError::Unprepared},       {65, MidiError::StillPlaying},
        {67, MidiError::NotReady},         {68, MidiError::NoDevice},
        {12, MidiError::Unspecified},      {66, MidiError::Unspecified},
        {72, MidiError::Unspecified},      {0x10000, MidiError::Unspecified},
        {0x10044, MidiError::Unspecified},
    };
    const std::string calls[] = {"caps",  "open",      "prepare", "long",
                                 "short", "unprepare", "reset",   "close"};
    for (const std::string& call : calls) {
        for (const auto& code : codes) {
            SCOPED_TRACE(call + " refused with " + std::to_string(code.winmm));
            Rig rig;
            rig.fake.refuse(call, code.winmm);
            MidiResult result = MidiError::NoError;
            if (call == "caps") {
                MidiOutCaps caps;
                result = rig.system->midiOutGetDevCaps(0, &caps, sizeof caps);
                std::string name;
                EXPECT_EQ(rig.system->midiOutGetPortName(0, name), code.ours);
            } else if (call == "open") {
                MidiOutHandle handle = 1;
                result = rig.system->midiOutOpen(&handle, 0, &rig.window, 0);
                EXPECT_EQ(handle, 0u);
            } else if (call == "reset") {
                result = rig.system->midiOutReset(rig.open());
            } else if (call == "close") {
                const MidiOutHandle handle = rig.open();
                result = rig.system->midiOutClose(handle);
                // Still open: a later close goes through.
                rig.fake.refuse("close", 0);
                EXPECT_EQ(rig.system->midiOutClose(handle), MidiError::NoError);
            } else {
                const MidiOutHandle handle = rig.open();
                Buffer run("F0 7D F7 90 3C 7F");
                ASSERT_EQ(rig.send(handle, run), MidiError::NoError);
                ASSERT_TRUE(rig.window.waitForPosts(1));
                const auto posted = rig.window.posted()[0];
                result = static_cast<MidiResult>(posted.wParam);
                expectDone(posted, code.ours, run);
                // The buffer ends at the refusal, and tells how many of its
                // bytes went out before: the SysEx when the note was refused.
                const Calls sent = rig.sent();
                if (call != "short") {
                    EXPECT_EQ(std::count(sent.begin(), sent.end(), "short 007F3C90"), 0);
                }
                if (call != "unprepare") {
                    EXPECT_EQ(run.header.dwBytesRecorded, call == "short" ? 3u : 0u);
                }
                // A device that has gone refuses later sends; any other
                // refusal cost that buffer alone.
                rig.fake.refuse(call, 0);
                Buffer next("90 3E 7F");
                const bool gone = code.ours == MidiError::NoDevice ||
                                  code.ours == MidiError::NoDriver ||
                                  code.ours == MidiError::InvalidHandle;
                EXPECT_EQ(rig.send(handle, next), gone ? code.ours : MidiError::NoError);
                EXPECT_EQ(rig.system->portFailure(handle), gone ? code.ours : MidiError::NoError);
                if (!gone) {
                    ASSERT_TRUE(rig.window.waitForPosts(2));
                    expectDone(rig.window.posted()[1], MidiError::NoError, next);
                }
            }
            EXPECT_EQ(result, code.ours);
            char text[MidiErrorTextCapacity];
            ASSERT_EQ(rig.system->midiOutGetErrorText(result, text, sizeof text),
                      MidiError::NoError);
            EXPECT_STREQ(text, midiErrorText(code.ours));
        }
    }
}

// A device that another program holds (MMSYSERR_ALLOCATED) is refused with
// a text that says so and what to do about it.
TEST(WinmmMidiSystem, DeviceHeldByAnotherProgramSaysWhatToDo)
{
    Rig rig;
    rig.fake.refuse("open", 4);
    MidiOutHandle handle = 1;
    EXPECT_EQ(rig.system->midiOutOpen(&handle, 1, &rig.window, 0), MidiError::Allocated);
    EXPECT_EQ(handle, 0u);
    char text[MidiErrorTextCapacity];
    ASSERT_EQ(rig.system->midiOutGetErrorText(MidiError::Allocated, text, sizeof text),
              MidiError::NoError);
    EXPECT_STREQ(
        text, "Another program is using the MIDI port; close that program or pick another port.");
}

// Reset ends the SysEx that winmm holds (winmm returns it) and every buffer
// queued behind it; each is reported done, in order, and nothing more of
// them is sent. The port then sends again.
TEST(WinmmMidiSystem, ResetEndsQueuedBuffers)
{
    Rig rig;
    rig.fake.setCompletion(FakeWinmm::Completion::OnCommand);
    const MidiOutHandle handle = rig.open();
    Buffer first("F0 7D 01 F7 90 3C 7F");
    Buffer second("F0 7D 02 F7");
    Buffer third("90 3E 7F");
    for (Buffer* buffer : {&first, &second, &third})
        ASSERT_EQ(rig.send(handle, *buffer), MidiError::NoError);
    ASSERT_TRUE(rig.fake.waitForCalls(3));

    EXPECT_EQ(rig.system->midiOutReset(handle), MidiError::NoError);
    const auto posted = rig.window.posted();
    ASSERT_EQ(posted.size(), 3u);
    expectDone(posted[0], MidiError::NoError, first);
    expectDone(posted[1], MidiError::NoError, second);
    expectDone(posted[2], MidiError::NoError, third);
    EXPECT_EQ(rig.sent(),
              (Calls{"prepare F0 7D 01 F7", "long F0 7D 01 F7", "reset", "unprepare F0 7D 01 F7"}));
    EXPECT_EQ(rig.fake.pendingLong(), 0u);

    rig.fake.setCompletion(FakeWinmm::Completion::AtOnce);
    Buffer after("F0 7D 03 F7");
    ASSERT_EQ(rig.system->midiOutUnprepareHeader(handle, &first.header, sizeof(MidiHdr)),
              MidiError::NoError);
    ASSERT_EQ(rig.send(handle, after), MidiError::NoError);
    ASSERT_TRUE(rig.window.waitForPosts(4));
    expectDone(rig.window.posted()[3], MidiError::NoError, after);
    EXPECT_EQ(rig.sent().back(), "unprepare F0 7D 03 F7");
}

// A reset that comes while the sender is between its check and handing the
// SysEx to winmm finds nothing to return; the sender then resets once more,
// so the reset ends at once instead of after the bound.
TEST(WinmmMidiSystem, ResetWhileSysExIsHandedOver)
{
    Rig rig;
    rig.fake.setCompletion(FakeWinmm::Completion::OnCommand);
    rig.fake.block("prepare", true);
    const MidiOutHandle handle = rig.open();
    Buffer run("F0 7D 01 F7 90 3C 7F");
    ASSERT_EQ(rig.send(handle, run), MidiError::NoError);
    ASSERT_TRUE(rig.fake.waitForCalls(2));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.system->midiOutReset(handle), MidiError::NoError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(rig.sent(), (Calls{"prepare F0 7D 01 F7", "reset", "long F0 7D 01 F7", "reset",
                                 "unprepare F0 7D 01 F7"}));
    const auto posted = rig.window.posted();
    ASSERT_EQ(posted.size(), 1u);
    expectDone(posted[0], MidiError::NoError, run);
}

// A call that winmm refuses while a reset is under way is still a refusal:
// the buffer is reported with its code, not as ended by the reset.
TEST(WinmmMidiSystem, RefusalDuringResetIsReported)
{
    Rig rig;
    rig.fake.block("short", true);
    rig.fake.refuse("short", MidiError::NotReady);
    const MidiOutHandle handle = rig.open();
    Buffer run("90 3C 7F");
    ASSERT_EQ(rig.send(handle, run), MidiError::NoError);
    ASSERT_TRUE(rig.fake.waitForCalls(2));

    EXPECT_EQ(rig.system->midiOutReset(handle), MidiError::NoError);
    const auto posted = rig.window.posted();
    ASSERT_EQ(posted.size(), 1u);
    expectDone(posted[0], MidiError::NotReady, run);
}

// Close refuses while buffers are queued, without asking winmm, and closes
// once they are done; the header checks are the shared ones.
TEST(WinmmMidiSystem, CloseWhileBusyAndHeaderChecks)
{
    Rig rig;
    rig.fake.setCompletion(FakeWinmm::Completion::OnCommand);
    const MidiOutHandle handle = rig.open();
    Buffer playing("F0 7D 01 F7");
    Buffer queued("90 3C 7F");
    Buffer unprepared("90 3C 7F");
    ASSERT_EQ(rig.send(handle, playing), MidiError::NoError);
    ASSERT_EQ(rig.send(handle, queued), MidiError::NoError);

    EXPECT_EQ(rig.system->midiOutLongMsg(handle, &unprepared.header, sizeof(MidiHdr)),
              MidiError::Unprepared);
    EXPECT_EQ(rig.system->midiOutLongMsg(handle, &queued.header, sizeof(MidiHdr)),
              MidiError::StillPlaying);
    EXPECT_EQ(rig.system->midiOutUnprepareHeader(handle, &queued.header, sizeof(MidiHdr)),
              MidiError::StillPlaying);
    EXPECT_EQ(rig.system->midiOutClose(handle), MidiError::StillPlaying);
    ASSERT_TRUE(rig.fake.waitForCalls(3));
    rig.fake.completeLong();
    ASSERT_TRUE(rig.window.waitForPosts(2));
    EXPECT_EQ(rig.sent(), (Calls{"prepare F0 7D 01 F7", "long F0 7D 01 F7", "unprepare F0 7D 01 F7",
                                 "short 007F3C90"}));

    EXPECT_EQ(rig.system->midiOutClose(handle), MidiError::NoError);
    EXPECT_EQ(rig.sent().back(), "close");
    for (MidiResult result : {rig.system->midiOutClose(handle), rig.system->midiOutReset(handle),
                              rig.send(handle, queued), rig.system->portFailure(handle)})
        EXPECT_EQ(result, MidiError::InvalidHandle);
}

// The device count is polled on the system's thread; `changed` is called once
// per change and not while the count holds.
TEST(WinmmMidiSystem, DeviceCountChangeIsAnnounced)
{
    Rig rig(10ms);
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    rig.system->midiOutWatch([&] {
        std::lock_guard lock(mutex);
        ++calls;
        changed.notify_all();
    });
    const auto waitForCalls = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return calls >= count; });
    };

    // Two polls of an unchanged count announce nothing.
    ASSERT_TRUE(rig.fake.waitForCountReads(2));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls, 0);
    }
    rig.fake.setDevices({device(u"Port A"), device(u"Port B"), device(u"Port C")});
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(rig.system->midiOutGetNumDevs(), 3u);
    ASSERT_TRUE(rig.fake.waitForCountReads(2));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls, 1);
    }
    rig.fake.setDevices({device(u"Port B")});
    ASSERT_TRUE(waitForCalls(2));
}

// The capability record carries the name as UTF-8 cut to 31 bytes between
// characters; midiOutGetPortName gives it whole.
TEST(WinmmMidiSystem, PortNamesAreUtf8)
{
    const struct {
        std::u16string name;
        const char* whole;
        const char* inCaps;
    } cases[] = {
        {u"Port A", "Port A", "Port A"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        // ô would take bytes 31 and 32.
        {u"Entrée MIDI numéro deux à côté", "Entrée MIDI numéro deux à côté",
         "Entrée MIDI numéro deux à c"},
        // The keyboard, outside the BMP, would take bytes 29 to 32.
        {u"Klavier Ausgang Nummer zwöl\U0001F3B9!", "Klavier Ausgang Nummer zwöl\U0001F3B9!",
         "Klavier Ausgang Nummer zwöl"},
        {u"Port \xD800 A", "Port \uFFFD A", "Port \uFFFD A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        Rig rig;
        WinmmOutCaps found = device(c.name);
        found.wMid = 0x41;
        found.wPid = 0x1234;
        found.vDriverVersion = 0x0502;
        found.wTechnology = ModPort;
        found.wChannelMask = 0xFFFF;
        found.dwSupport = 0x20;
        rig.fake.setDevices({found});

        MidiOutCaps caps;
        ASSERT_EQ(rig.system->midiOutGetDevCaps(0, &caps, sizeof caps), MidiError::NoError);
        EXPECT_STREQ(caps.szPname, c.inCaps);
        EXPECT_EQ(caps.wMid, 0x41);
        EXPECT_EQ(caps.wPid, 0x1234);
        EXPECT_EQ(caps.vDriverVersion, 0x0502u);
        EXPECT_EQ(caps.wTechnology, ModPort);
        EXPECT_EQ(caps.wChannelMask, 0xFFFF);
        EXPECT_EQ(caps.dwSupport, 0x20u);
        std::string name;
        ASSERT_EQ(rig.system->midiOutGetPortName(0, name), MidiError::NoError);
        EXPECT_EQ(name, c.whole);
    }
    Rig rig;
    MidiOutCaps caps;
    EXPECT_EQ(rig.system->midiOutGetDevCaps(2, &caps, sizeof caps), MidiError::BadDeviceId);
    EXPECT_EQ(rig.system->midiOutGetDevCaps(0, nullptr, sizeof caps), MidiError::InvalidParameter);
}

// The system goes while its sender is stuck: in a SysEx that winmm never
// returns, even on reset, or in a short message that only the reset frees.
// The destructor resets, gives the SysEx up after the bound, closes the
// device, joins its thread and reports the buffer done.
TEST(WinmmMidiSystem, DestructorJoinsWithBlockedCall)
{
    const struct {
        const char* what;
        const char* run;
        FakeWinmm::Completion completion;
        bool blockShort;
        Calls last; // the calls of the destructor
    } cases[] = {
        {"SysEx never returned",
         "F0 7D F7",
         FakeWinmm::Completion::Never,
         false,
         {"long F0 7D F7", "reset", "unprepare F0 7D F7", "close"}},
        {"short message blocked",
         "90 3C 7F 3E 7F",
         FakeWinmm::Completion::AtOnce,
         true,
         {"short 007F3C90", "reset", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(1s, 100ms);
        rig.fake.setCompletion(c.completion);
        rig.fake.block("short", c.blockShort);
        const MidiOutHandle handle = rig.open();
        Buffer run(c.run);
        ASSERT_EQ(rig.send(handle, run), MidiError::NoError);
        ASSERT_TRUE(rig.fake.waitForCalls(c.blockShort ? 2 : 3));

        const auto start = std::chrono::steady_clock::now();
        rig.system.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

        const Calls calls = rig.sent();
        ASSERT_GE(calls.size(), c.last.size());
        EXPECT_EQ(Calls(calls.end() - std::ptrdiff_t(c.last.size()), calls.end()), c.last);
        const auto posted = rig.window.posted();
        ASSERT_EQ(posted.size(), 1u);
        expectDone(posted[0], MidiError::NoError, run);
    }
}
