#pragma once

// A scripted winmm for WinmmMidiSystem: it records every call with its bytes,
// refuses any call with a chosen code, finishes long messages at once or when
// the test says so, and lets the test change the devices it lists.

#include "midihost/winmm/WinmmApi.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace korvan::test {

class FakeWinmm {
public:
    enum class Completion {
        AtOnce,    // MOM_DONE from inside midiOutLongMsg
        OnCommand, // MOM_DONE when the test calls completeLong() or the reset returns it
        Never,     // not even a reset returns the buffer: a driver that has hung
    };

    void setCompletion(Completion how)
    {
        std::lock_guard lock(m_mutex);
        completion = how;
    }
    // Every later call of `call` ("caps", "open", "prepare", "long", "short",
    // "unprepare", "reset", "close") returns `code`; 0 accepts again.
    void refuse(const std::string& call, unsigned code)
    {
        std::lock_guard lock(m_mutex);
        m_refusals[call] = code;
    }
    void setDevices(std::vector<WinmmOutCaps> list)
    {
        std::lock_guard lock(m_mutex);
        devices = std::move(list);
    }
    // Calls of `call` ("prepare" or "short") wait until released, or until a
    // reset or close of their device, as a driver stuck on busy hardware would.
    void block(const std::string& call, bool blocked)
    {
        std::lock_guard lock(m_mutex);
        if (blocked)
            m_blocked.insert(call);
        else
            m_blocked.erase(call);
        m_changed.notify_all();
    }

    // The calls made on devices, in order: "open 0", "prepare F0 7D F7",
    // "long F0 7D F7", "unprepare F0 7D F7", "short 007F3C90", "reset",
    // "close". Listing calls (count, caps) are not recorded.
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Waits until `count` calls have been recorded (or five seconds passed).
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_calls.size() >= count; });
    }
    // Waits until the device count has been asked `more` times after this
    // call (or five seconds passed): a watch that polls has then looked at
    // the devices as they stand now.
    bool waitForCountReads(unsigned more)
    {
        std::unique_lock lock(m_mutex);
        const unsigned target = m_countReads + more;
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_countReads >= target; });
    }
    // Finishes every long message winmm holds, as if its bytes had gone out.
    void completeLong() { finishPending(); }
    std::size_t pendingLong()
    {
        std::lock_guard lock(m_mutex);
        return m_pending.size();
    }

    // The WinmmApi that WinmmMidiSystem owns; this fake outlives it.
    class Api : public WinmmApi {
    public:
        explicit Api(FakeWinmm& fake) : m_fake(fake) {}

        unsigned midiOutGetNumDevs() override
        {
            std::lock_guard lock(m_fake.m_mutex);
            ++m_fake.m_countReads;
            m_fake.m_changed.notify_all();
            return static_cast<unsigned>(m_fake.devices.size());
        }
        unsigned midiOutGetDevCapsW(unsigned device, WinmmOutCaps& caps) override
        {
            std::lock_guard lock(m_fake.m_mutex);
            if (const unsigned code = m_fake.refusal("caps"))
                return code;
            if (device >= m_fake.devices.size())
                return 2; // MMSYSERR_BADDEVICEID
            caps = m_fake.devices[device];
            return 0;
        }
        unsigned midiOutOpen(WinmmHandle& handle, unsigned device, Callback callback) override
        {
            Callback opened;
            {
                std::lock_guard lock(m_fake.m_mutex);
                m_fake.record("open " + std::to_string(device));
                if (const unsigned code = m_fake.refusal("open"))
                    return code;
                if (device >= m_fake.devices.size())
                    return 2;
                handle = ++m_fake.m_lastHandle;
                m_fake.m_callbacks[handle] = callback;
                opened = std::move(callback);
            }
            opened(0x3C7 /* MOM_OPEN */, nullptr);
            return 0;
        }
        unsigned midiOutPrepareHeader(WinmmHandle handle, WinmmHeader& header) override
        {
            std::unique_lock lock(m_fake.m_mutex);
            m_fake.record("prepare " + hex(header));
            m_fake.waitIfBlocked(lock, "prepare", handle);
            return m_fake.refusal("prepare");
        }
        unsigned midiOutLongMsg(WinmmHandle handle, WinmmHeader& header) override
        {
            Callback done;
            {
                std::lock_guard lock(m_fake.m_mutex);
                m_fake.record("long " + hex(header));
                if (const unsigned code = m_fake.refusal("long"))
                    return code;
                if (m_fake.completion == Completion::AtOnce)
                    done = m_fake.m_callbacks[handle];
                else
                    m_fake.m_pending.push_back({handle, &header});
            }
            if (done)
                done(0x3C9 /* MOM_DONE */, &header);
            return 0;
        }
        unsigned midiOutShortMsg(WinmmHandle handle, std::uint32_t message) override
        {
            std::unique_lock lock(m_fake.m_mutex);
            char packed[16];
            std::snprintf(packed, sizeof packed, "%08X", static_cast<unsigned>(message));
            m_fake.record(std::string("short ") + packed);
            m_fake.waitIfBlocked(lock, "short", handle);
            return m_fake.refusal("short");
        }
        unsigned midiOutUnprepareHeader(WinmmHandle, WinmmHeader& header) override
        {
            std::lock_guard lock(m_fake.m_mutex);
            m_fake.record("unprepare " + hex(header));
            return m_fake.refusal("unprepare");
        }
        unsigned midiOutReset(WinmmHandle handle) override
        {
            {
                std::lock_guard lock(m_fake.m_mutex);
                m_fake.record("reset");
                ++m_fake.m_ends[handle];
                m_fake.m_changed.notify_all();
                if (const unsigned code = m_fake.refusal("reset"))
                    return code;
                if (m_fake.completion == Completion::Never)
                    return 0;
            }
            m_fake.finishPending();
            return 0;
        }
        unsigned midiOutClose(WinmmHandle handle) override
        {
            Callback closed;
            {
                std::lock_guard lock(m_fake.m_mutex);
                m_fake.record("close");
                ++m_fake.m_ends[handle];
                m_fake.m_changed.notify_all();
                if (const unsigned code = m_fake.refusal("close"))
                    return code;
                closed = std::move(m_fake.m_callbacks[handle]);
                m_fake.m_callbacks.erase(handle);
            }
            if (closed)
                closed(0x3C8 /* MOM_CLOSE */, nullptr);
            return 0;
        }

    private:
        static std::string hex(const WinmmHeader& header)
        {
            std::string text;
            for (std::uint32_t i = 0; i < header.dwBufferLength; ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", header.lpData[i]);
                text += byte;
            }
            return text;
        }

        FakeWinmm& m_fake;
    };

private:
    struct Pending {
        WinmmHandle handle;
        WinmmHeader* header;
    };

    unsigned refusal(const std::string& call)
    {
        const auto it = m_refusals.find(call);
        return it == m_refusals.end() ? 0 : it->second;
    }
    void waitIfBlocked(std::unique_lock<std::mutex>& lock, const std::string& call,
                       WinmmHandle handle)
    {
        const unsigned ends = m_ends[handle];
        m_changed.wait(lock, [&] { return !m_blocked.count(call) || m_ends[handle] != ends; });
    }
    void record(std::string call)
    {
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }
    // Outside the lock: the callback takes the system's own.
    void finishPending()
    {
        std::vector<std::pair<WinmmApi::Callback, WinmmHeader*>> finished;
        {
            std::lock_guard lock(m_mutex);
            for (const Pending& p : m_pending)
                finished.push_back({m_callbacks[p.handle], p.header});
            m_pending.clear();
        }
        for (auto& [callback, header] : finished) {
            if (callback)
                callback(0x3C9 /* MOM_DONE */, header);
        }
    }

    std::vector<WinmmOutCaps> devices;
    Completion completion = Completion::AtOnce;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::map<std::string, unsigned> m_refusals;
    std::map<WinmmHandle, WinmmApi::Callback> m_callbacks;
    std::map<WinmmHandle, unsigned> m_ends; // resets and closes per device
    std::vector<Pending> m_pending;
    WinmmHandle m_lastHandle = 0x100;
    unsigned m_countReads = 0; // calls of midiOutGetNumDevs
    std::set<std::string> m_blocked;
};

} // namespace korvan::test
