/*
 * Carries messages from any thread to the thread that owns a hidden window. post puts the message
 * into a queue under a mutex and posts an empty wake message; the window procedure answers that by
 * calling deliverPending, which takes entries from the front and hands them to the callback. The
 * mutex guards the queue and the closed flag, and is not held while the callback runs. The object
 * is destroyed on the thread that made it, since DestroyWindow works only there.
 */
#include "win32/Win32MessageWindows.h"

#include <windows.h>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace korvan::win32 {

namespace {

// Carries no data: the posted numbers travel in the queue, so one equal to WM_APP cannot be
// mistaken for a wake.
constexpr UINT WakeMessage = WM_APP;
constexpr const wchar_t* ClassName = L"KorvanMessageWindow";

struct Posted {
    unsigned message;
    std::uintptr_t wParam;
    std::uintptr_t lParam;
};

class MessageOnlyWindow : public MessageWindow {
public:
    explicit MessageOnlyWindow(MessageProcedure procedure) : m_procedure(std::move(procedure))
    {
        registerClass();
        m_window = CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), this);
        if (!m_window)
            throw std::runtime_error("The hidden window for MIDI messages cannot be made.");
    }

    ~MessageOnlyWindow() override
    {
        {
            // A post that comes after this finds no window to wake.
            const std::lock_guard lock(m_mutex);
            m_queue.clear();
            m_closed = true;
        }
        DestroyWindow(m_window);
    }

    void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_queue.push_back({message, wParam, lParam});
        // Still under the lock: the destructor must take it to set m_closed before it destroys the
        // window, so m_window is valid here.
        PostMessageW(m_window, WakeMessage, 0, 0);
    }

    void deliverPending() override
    {
        // Only what was posted before this call: a message that the procedure
        // posts waits for the next round.
        std::size_t count = 0;
        {
            const std::lock_guard lock(m_mutex);
            count = m_queue.size();
        }
        for (; count > 0; --count) {
            Posted next{};
            {
                const std::lock_guard lock(m_mutex);
                // The callback may run a modal loop, whose wakes deliver from this queue too. With
                // three entries counted, the first call can return to find the other two gone.
                if (m_queue.empty())
                    return;
                next = m_queue.front();
                m_queue.pop_front();
            }
            // Called without the lock, because the callback may post, and std::mutex cannot be
            // locked twice by one thread.
            m_procedure(next.message, next.wParam, next.lParam);
        }
    }

private:
    static void registerClass()
    {
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &MessageOnlyWindow::procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = ClassName;
            return RegisterClassExW(&windowClass) != 0;
        }();
        // A failed registration is not reported here: CreateWindowExW then fails, and the
        // constructor throws.
        std::ignore = registered;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == WakeMessage) {
            if (auto* self =
                    reinterpret_cast<MessageOnlyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                self->deliverPending();
            // One wake can deliver several entries; the wakes left over find an empty queue and do
            // nothing.
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    MessageProcedure m_procedure;
    HWND m_window = nullptr;
    std::mutex m_mutex;
    std::deque<Posted> m_queue;
    bool m_closed = false;
};

} // namespace

std::unique_ptr<MessageWindow> Win32MessageWindows::create(MessageProcedure procedure)
{
    return std::make_unique<MessageOnlyWindow>(std::move(procedure));
}

} // namespace korvan::win32
