// The open ports' table that every MIDI system keeps, and the header checks
// it makes for them: which handles name a port, the result code of each
// misuse, where the checks run (under the port's header lock, and the port's
// own part outside it), the close that a port refuses and the one that tears
// it down, and the helpers that frame a header and report it done.

#include "CaseNames.h"
#include "midi/OpenPorts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace korvan;
using korvan::test::RowName;

namespace {

// Whether the table's lock is held; the test's lock sets it.
bool g_tableLocked = false;

struct RecordingLock {
    void lock()
    {
        ASSERT_FALSE(g_tableLocked) << "the table's lock taken twice";
        g_tableLocked = true;
    }
    void unlock() { g_tableLocked = false; }
};

// A port with a sender thread's header lock: records what ran under it, and
// whether it was torn down under the table's lock.
struct LockedPort {
    int id = 0;
    bool* tornDownUnderLock = nullptr;
    int headerCalls = 0;
    bool inHeaders = false;
    int taken = 0;
    bool takenInHeaders = false;
    MidiResult takeResult = MidiError::NoError;

    ~LockedPort()
    {
        if (tornDownUnderLock)
            *tornDownUnderLock = g_tableLocked;
    }

    template <typename F> MidiResult withHeaders(F f)
    {
        ++headerCalls;
        inHeaders = true;
        const MidiResult result = f();
        inHeaders = false;
        return result;
    }

    MidiResult take()
    {
        ++taken;
        takenInHeaders = takenInHeaders || inHeaders;
        return takeResult;
    }
};

// A port of a single-threaded system: no header lock of its own.
struct PlainPort {
    int taken = 0;
};

using Table = OpenPorts<LockedPort, RecordingLock>;

// A header with data, in a given state.
struct Header {
    std::uint8_t bytes[3] = {0x90, 0x3C, 0x40};
    MidiHdr header;

    explicit Header(std::uint32_t flags = 0)
    {
        header.lpData = bytes;
        header.dwBufferLength = sizeof bytes;
        header.dwFlags = flags;
    }
};

// The three header calls as the table offers them.
enum class Call { Prepare, LongMessage, Unprepare };

MidiResult call(Table& table, Call which, MidiOutHandle handle, MidiHdr* header, unsigned size)
{
    switch (which) {
    case Call::Prepare:
        return table.prepare(handle, header, size);
    case Call::LongMessage:
        return table.longMessage(handle, header, size,
                                 [](LockedPort& port) { return port.take(); });
    case Call::Unprepare:
        return table.unprepare(handle, header, size);
    }
    return MidiError::Unspecified;
}

// One misuse (or proper use) of a header call on an open port: the header
// as the caller hands it over, the code it gets, and the header's flags
// afterwards.
struct HeaderCase {
    std::string name;
    Call call;
    enum Shape { Good, Null, ShortSize, NoData, Empty } shape;
    std::uint32_t flags;
    MidiResult expected;
    std::uint32_t flagsAfter;
    bool reachesPort; // the long message's own part is called
};

void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderChecks : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderChecks, CodeAndFlags)
{
    const HeaderCase& c = GetParam();
    Table table;
    const MidiOutHandle handle = table.add(std::make_unique<LockedPort>());
    Header h(c.flags);
    MidiHdr* header = &h.header;
    unsigned size = sizeof(MidiHdr);
    switch (c.shape) {
    case HeaderCase::Good:
        break;
    case HeaderCase::Null:
        header = nullptr;
        break;
    case HeaderCase::ShortSize:
        size = sizeof(MidiHdr) - 1;
        break;
    case HeaderCase::NoData:
        h.header.lpData = nullptr;
        break;
    case HeaderCase::Empty:
        h.header.dwBufferLength = 0;
        break;
    }

    EXPECT_EQ(call(table, c.call, handle, header, size), c.expected);
    EXPECT_EQ(h.header.dwFlags, c.flagsAfter);
    int taken = -1;
    bool takenInHeaders = true;
    table.with(handle, [&](LockedPort& port) {
        // Every check ran under the port's header lock, and only once.
        EXPECT_EQ(port.headerCalls, 1);
        taken = port.taken;
        takenInHeaders = port.takenInHeaders;
        return MidiError::NoError;
    });
    EXPECT_EQ(taken, c.reachesPort ? 1 : 0);
    // The port's own part queues under that same lock: it must run outside it.
    EXPECT_FALSE(takenInHeaders);
    EXPECT_FALSE(g_tableLocked);
}

constexpr std::uint32_t P = MhdrPrepared;
constexpr std::uint32_t Q = MhdrInQueue;
constexpr std::uint32_t D = MhdrDone;

INSTANTIATE_TEST_SUITE_P(OpenPorts, HeaderChecks,
                         testing::Values(
                             // Prepare: a header with data, of the full size.
                             HeaderCase{"PrepareMarksPrepared", Call::Prepare, HeaderCase::Good, 0,
                                        MidiError::NoError, P, false},
                             HeaderCase{"PrepareKeepsOtherFlags", Call::Prepare, HeaderCase::Good,
                                        D, MidiError::NoError, D | P, false},
                             HeaderCase{"PrepareNoHeader", Call::Prepare, HeaderCase::Null, 0,
                                        MidiError::InvalidParameter, 0, false},
                             HeaderCase{"PrepareShortSize", Call::Prepare, HeaderCase::ShortSize, 0,
                                        MidiError::InvalidParameter, 0, false},
                             HeaderCase{"PrepareNoData", Call::Prepare, HeaderCase::NoData, 0,
                                        MidiError::InvalidParameter, 0, false},
                             HeaderCase{"PrepareEmpty", Call::Prepare, HeaderCase::Empty, 0,
                                        MidiError::InvalidParameter, 0, false},
                             // Long message: prepared and not queued; only then the port's part.
                             HeaderCase{"SendPrepared", Call::LongMessage, HeaderCase::Good, P,
                                        MidiError::NoError, P, true},
                             HeaderCase{"SendDoneAgain", Call::LongMessage, HeaderCase::Good, P | D,
                                        MidiError::NoError, P | D, true},
                             HeaderCase{"SendUnprepared", Call::LongMessage, HeaderCase::Good, 0,
                                        MidiError::Unprepared, 0, false},
                             HeaderCase{"SendQueued", Call::LongMessage, HeaderCase::Good, P | Q,
                                        MidiError::StillPlaying, P | Q, false},
                             HeaderCase{"SendNoHeader", Call::LongMessage, HeaderCase::Null, P,
                                        MidiError::InvalidParameter, P, false},
                             HeaderCase{"SendShortSize", Call::LongMessage, HeaderCase::ShortSize,
                                        P, MidiError::InvalidParameter, P, false},
                             // Unprepare: refused while queued, the prepared flag kept.
                             HeaderCase{"UnprepareClears", Call::Unprepare, HeaderCase::Good, P | D,
                                        MidiError::NoError, D, false},
                             HeaderCase{"UnprepareUnprepared", Call::Unprepare, HeaderCase::Good, 0,
                                        MidiError::NoError, 0, false},
                             HeaderCase{"UnprepareQueued", Call::Unprepare, HeaderCase::Good, P | Q,
                                        MidiError::StillPlaying, P | Q, false},
                             HeaderCase{"UnprepareNoHeader", Call::Unprepare, HeaderCase::Null, P,
                                        MidiError::InvalidParameter, P, false},
                             HeaderCase{"UnprepareShortSize", Call::Unprepare,
                                        HeaderCase::ShortSize, P, MidiError::InvalidParameter, P,
                                        false}),
                         RowName());

// The port's own refusal of a long message comes back as it is.
TEST(OpenPorts, PortsRefusalOfLongMessageIsReturned)
{
    Table table;
    auto port = std::make_unique<LockedPort>();
    port->takeResult = MidiError::MessageTooLarge;
    const MidiOutHandle handle = table.add(std::move(port));
    Header h(MhdrPrepared);
    EXPECT_EQ(call(table, Call::LongMessage, handle, &h.header, sizeof(MidiHdr)),
              MidiError::MessageTooLarge);
}

// A handle that names no open port: never given, 0, closed, or taken away
// when the system went. Every call says InvalidHandle and reaches no port,
// and the header is left as it was.
TEST(OpenPorts, HandleOfNoPortIsInvalidForEveryCall)
{
    Table table;
    const MidiOutHandle kept = table.add(std::make_unique<LockedPort>());
    const MidiOutHandle closed = table.add(std::make_unique<LockedPort>());
    ASSERT_EQ(table.close(closed, [](LockedPort&) { return MidiError::NoError; }),
              MidiError::NoError);
    Table gone;
    const MidiOutHandle taken = gone.add(std::make_unique<LockedPort>());
    EXPECT_EQ(gone.takeAll().size(), 1u);

    struct Misuse {
        const char* name;
        Table* table;
        MidiOutHandle handle;
    };
    const Misuse misuses[] = {{"zero", &table, 0},
                              {"never given", &table, kept + 100},
                              {"closed", &table, closed},
                              {"taken away", &gone, taken}};
    for (const Misuse& m : misuses) {
        SCOPED_TRACE(m.name);
        for (const Call which : {Call::Prepare, Call::LongMessage, Call::Unprepare}) {
            Header h(MhdrPrepared);
            EXPECT_EQ(call(*m.table, which, m.handle, &h.header, sizeof(MidiHdr)),
                      MidiError::InvalidHandle);
            EXPECT_EQ(h.header.dwFlags, MhdrPrepared);
        }
        bool reached = false;
        const auto reach = [&](LockedPort&) {
            reached = true;
            return MidiError::NoError;
        };
        EXPECT_EQ(m.table->with(m.handle, reach), MidiError::InvalidHandle);
        EXPECT_EQ(m.table->close(m.handle, reach), MidiError::InvalidHandle);
        EXPECT_FALSE(reached);
    }
    // The port that stayed open is still there, alone.
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.with(kept, [](LockedPort&) { return MidiError::NoError; }), MidiError::NoError);
}

// Handles count up from the first one given and are never given twice: a
// handle kept after its close does not reach the port opened after it.
TEST(OpenPorts, HandlesAreNeverGivenTwice)
{
    OpenPorts<PlainPort, NoPortLock> table(0x100);
    const MidiOutHandle first = table.add(std::make_unique<PlainPort>());
    EXPECT_EQ(first, 0x100u);
    ASSERT_EQ(table.close(first, [](PlainPort&) { return MidiError::NoError; }),
              MidiError::NoError);
    const MidiOutHandle second = table.add(std::make_unique<PlainPort>());
    EXPECT_NE(second, first);
    EXPECT_EQ(table.with(first, [](PlainPort&) { return MidiError::NoError; }),
              MidiError::InvalidHandle);

    OpenPorts<PlainPort, NoPortLock> fromOne;
    EXPECT_EQ(fromOne.add(std::make_unique<PlainPort>()), 1u);
}

// A port without a header lock of its own gets the same checks.
TEST(OpenPorts, PortWithoutHeaderLockIsCheckedAlike)
{
    OpenPorts<PlainPort, NoPortLock> table;
    const MidiOutHandle handle = table.add(std::make_unique<PlainPort>());
    const auto take = [](PlainPort& port) {
        ++port.taken;
        return MidiError::NoError;
    };
    Header h;
    EXPECT_EQ(table.longMessage(handle, &h.header, sizeof(MidiHdr), take), MidiError::Unprepared);
    EXPECT_EQ(table.prepare(handle, &h.header, sizeof(MidiHdr)), MidiError::NoError);
    EXPECT_EQ(table.longMessage(handle, &h.header, sizeof(MidiHdr), take), MidiError::NoError);
    h.header.dwFlags |= MhdrInQueue;
    EXPECT_EQ(table.unprepare(handle, &h.header, sizeof(MidiHdr)), MidiError::StillPlaying);
    int taken = 0;
    table.with(handle, [&](PlainPort& port) {
        taken = port.taken;
        return MidiError::NoError;
    });
    EXPECT_EQ(taken, 1);
}

// A close that the port refuses returns its code and leaves the port open
// and usable; one it allows removes the port and tears it down after the
// table's lock is released.
TEST(OpenPorts, CloseRefusedKeepsPortAndCloseAllowedTearsDownOutsideLock)
{
    Table table;
    bool tornDownUnderLock = true;
    bool tornDown = false;
    auto port = std::make_unique<LockedPort>();
    port->id = 7;
    port->tornDownUnderLock = &tornDownUnderLock;
    const MidiOutHandle handle = table.add(std::move(port));

    EXPECT_EQ(table.close(handle, [](LockedPort&) { return MidiError::StillPlaying; }),
              MidiError::StillPlaying);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.any([](const LockedPort& p) { return p.id == 7; }));

    EXPECT_EQ(table.close(handle,
                          [&](LockedPort& p) {
                              tornDown = p.id == 7;
                              return MidiError::NoError;
                          }),
              MidiError::NoError);
    EXPECT_TRUE(tornDown);
    EXPECT_FALSE(tornDownUnderLock);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.any([](const LockedPort&) { return true; }));
    EXPECT_EQ(table.close(handle, [](LockedPort&) { return MidiError::NoError; }),
              MidiError::InvalidHandle);
}

// Framing a header, and how many of its bytes a partly sent buffer stands
// for: the end of the last message that went out, all of them once every
// message did.
TEST(OpenPorts, FramedHeaderTellsBytesSent)
{
    // A note, running status, a real-time byte inside the next note, a SysEx.
    std::uint8_t bytes[] = {0x90, 0x3C, 0x40, 0x3E, 0x40, 0x80, 0xF8,
                            0x3C, 0x00, 0xF0, 0x7D, 0x01, 0xF7};
    MidiHdr header;
    header.lpData = bytes;
    header.dwBufferLength = sizeof bytes;
    FramedBuffer framed;
    ASSERT_EQ(frameHeader(header, framed), MidiError::NoError);
    ASSERT_EQ(framed.messages.size(), 5u);

    struct Row {
        std::size_t sent;
        std::size_t bytes;
    };
    for (const Row& row : {Row{0, 0}, Row{1, 3}, Row{2, 5}, Row{3, 7}, Row{4, 9},
                           Row{5, sizeof bytes}, Row{6, sizeof bytes}}) {
        SCOPED_TRACE(row.sent);
        EXPECT_EQ(framed.bytesOf(row.sent, header.dwBufferLength), row.bytes);
    }

    // Bytes that form no message: refused whole, nothing left to send.
    std::uint8_t bad[] = {0x90, 0x3C, 0x40, 0x3C};
    header.lpData = bad;
    header.dwBufferLength = sizeof bad;
    EXPECT_EQ(frameHeader(header, framed), MidiError::IncompleteMessage);
    EXPECT_TRUE(framed.messages.empty());
    EXPECT_TRUE(framed.ends.empty());
}

// The window the finished header is posted to.
struct RecordingWindow : MessageWindow {
    struct Posted {
        unsigned message;
        std::uintptr_t wParam;
        std::uintptr_t lParam;
    };
    std::vector<Posted> posted;
    void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override
    {
        posted.push_back({message, wParam, lParam});
    }
    void deliverPending() override {}
};

// Queued: in the queue and no longer done, still prepared. Finished: out of
// the queue, done, how many bytes went out, and MmMomDone posted with the
// buffer's result and the header's address.
TEST(OpenPorts, HeaderQueuedAndFinished)
{
    Header h(MhdrPrepared | MhdrDone);
    h.header.dwBytesRecorded = 99;
    queueHeader(h.header);
    EXPECT_EQ(h.header.dwFlags, MhdrPrepared | MhdrInQueue);

    RecordingWindow window;
    finishHeader(&window, h.header, MidiError::NoDevice, 2);
    EXPECT_EQ(h.header.dwFlags, MhdrPrepared | MhdrDone);
    EXPECT_EQ(h.header.dwBytesRecorded, 2u);
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].message, MmMomDone);
    EXPECT_EQ(window.posted[0].wParam, MidiError::NoDevice);
    EXPECT_EQ(window.posted[0].lParam, reinterpret_cast<std::uintptr_t>(&h.header));

    // No window: the header is finished all the same.
    queueHeader(h.header);
    finishHeader(nullptr, h.header, MidiError::NoError, 3);
    EXPECT_EQ(h.header.dwFlags, MhdrPrepared | MhdrDone);
    EXPECT_EQ(h.header.dwBytesRecorded, 3u);
}

} // namespace
