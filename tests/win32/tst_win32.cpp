#include "win32/Dpi.h"
#include "win32/RegistryPortMemory.h"
#include "win32/Text.h"
#include "win32/Win32MessageWindows.h"
#include "win32/Win32Prompts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace korvan;
using namespace korvan::win32;

namespace {

// Pumps the calling thread's messages until `done` holds or two seconds
// pass, as the editor's message loop would.
template <typename Done> bool pumpUntil(Done done)
{
    const ULONGLONG end = GetTickCount64() + 2000;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        MSG message{};
        // With no handles to wait for, WAIT_OBJECT_0 means that input has arrived. The 50 ms limit
        // brings the loop back to `done` and the deadline even when no message comes.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
            // Empties the whole queue, because the wait above does not wake again for messages
            // that were already there when the queue was last checked.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace

namespace {

// The stand-ins of the newer DPI calls: each says a DPI that no screen of
// the test has, so that the answer shows which call gave it.
UINT WINAPI dpiOfWindow(HWND)
{
    return 192;
}

HMONITOR askedMonitor = nullptr;
HRESULT WINAPI dpiOfMonitor(HMONITOR monitor, int kind, UINT* x, UINT* y)
{
    askedMonitor = monitor;
    *x = *y = kind == 0 ? 144 : 0;
    return S_OK;
}

HRESULT WINAPI monitorWithoutDpi(HMONITOR, int, UINT*, UINT*)
{
    return E_FAIL;
}

int screenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

TEST(Dpi, TheWindowsDpiComesFromTheNewestCallTheSystemHas)
{
    // A message-only window: these tests run without a display.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const UINT screen = static_cast<UINT>(screenDpi());
    struct Case {
        const char* windows;
        dpi::Calls calls;
        UINT expected;
    } cases[] = {
        {"10 1607", {.getDpiForWindow = dpiOfWindow, .getDpiForMonitor = dpiOfMonitor}, 192},
        {"8.1", {.getDpiForMonitor = dpiOfMonitor}, 144},
        {"8.1 without the monitor's", {.getDpiForMonitor = monitorWithoutDpi}, screen},
        {"7", {}, screen},
    };
    for (const Case& c : cases) {
        askedMonitor = nullptr;
        EXPECT_EQ(dpi::forWindow(window, c.calls), c.expected) << "Windows " << c.windows;
        if (c.expected == 144) {
            EXPECT_EQ(askedMonitor, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
        }
    }
    // This system (wine) has the newest call, and the lookup finds it.
    ASSERT_NE(dpi::systemCalls().getDpiForWindow, nullptr);
    EXPECT_EQ(dpi::forWindow(window), GetDpiForWindow(window));
    DestroyWindow(window);
}

TEST(Dpi, WithoutThePerMonitorCallsSizesScaleFromTheSystemsDpi)
{
    const dpi::Calls windows7{};
    const int screen = screenDpi();
    for (const UINT at : {static_cast<UINT>(screen), static_cast<UINT>(screen * 2)}) {
        const int times = static_cast<int>(at) / screen;
        EXPECT_EQ(dpi::systemMetric(SM_CXMENUCHECK, at, windows7),
                  GetSystemMetrics(SM_CXMENUCHECK) * times)
            << at;

        RECT system{0, 0, 0, 0};
        ASSERT_TRUE(AdjustWindowRectEx(&system, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CONTROLPARENT));
        RECT frame{10, 20, 110, 220};
        ASSERT_TRUE(dpi::adjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_CONTROLPARENT,
                                          at, windows7));
        EXPECT_EQ(frame.left, 10 + system.left * times) << at;
        EXPECT_EQ(frame.top, 20 + system.top * times) << at;
        EXPECT_EQ(frame.right, 110 + system.right * times) << at;
        EXPECT_EQ(frame.bottom, 220 + system.bottom * times) << at;
    }
    // Where the system has them, the per-monitor calls give the sizes.
    EXPECT_EQ(dpi::systemMetric(SM_CXMENUCHECK, 192), GetSystemMetricsForDpi(SM_CXMENUCHECK, 192));
    RECT mine{0, 0, 100, 100}, theirs = mine;
    ASSERT_TRUE(dpi::adjustWindowRect(&mine, WS_OVERLAPPEDWINDOW, TRUE, 0, 192));
    ASSERT_TRUE(AdjustWindowRectExForDpi(&theirs, WS_OVERLAPPEDWINDOW, TRUE, 0, 192));
    EXPECT_TRUE(EqualRect(&mine, &theirs));
}

TEST(Windows1252, EveryByteSurvivesTheRoundTripThroughTheField)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const std::wstring shown = fromWindows1252(all);
    // A NUL would end the field's text: it shows as a stand-in.
    EXPECT_EQ(shown.find(L'\0'), std::wstring::npos);
    ASSERT_EQ(shown.size(), all.size());
    EXPECT_EQ(firstOutsideWindows1252(shown), std::nullopt);
    EXPECT_EQ(toWindows1252(shown), all);
}

TEST(Windows1252, TheFieldsShowEveryByteAsTheSystemsCodePageDoes)
{
    // The converter is our own table; Windows' own code page 1252 is the
    // reference, both ways, without best-fit stand-ins.
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t system = 0;
        ASSERT_EQ(MultiByteToWideChar(1252, 0, &byte, 1, &system, 1), 1);
        EXPECT_EQ(fromWindows1252(std::string_view(&byte, 1)), std::wstring(1, system)) << b;
        char back = 0;
        BOOL usedDefault = FALSE;
        ASSERT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &system, 1, &back, 1, nullptr,
                                      &usedDefault),
                  1);
        EXPECT_FALSE(usedDefault) << b;
        EXPECT_EQ(toWindows1252(std::wstring(1, system)), std::string(1, back)) << b;
    }
}

TEST(Windows1252, BytesAboveAsciiShowAsTheirCodePageCharacters)
{
    const std::vector<std::pair<unsigned char, wchar_t>> cases{
        {0x80, L'\u20AC'}, {0x8A, L'\u0160'}, {0x99, L'\u2122'}, {0x9F, L'\u0178'},
        {0xA0, L'\u00A0'}, {0xE4, L'\u00E4'}, {0xFF, L'\u00FF'},
    };
    for (const auto& [byte, character] : cases) {
        // A view of length 1 over a single char needs no terminator. The cast keeps the bit
        // pattern where char is signed, so 0x80 stays byte 0x80.
        const char c = static_cast<char>(byte);
        EXPECT_EQ(fromWindows1252(std::string_view(&c, 1)), std::wstring(1, character))
            << "byte " << int(byte);
    }
}

TEST(Windows1252, CharactersTheCodePageLacksAreRefusedAndNamed)
{
    const std::vector<std::tuple<std::wstring, char32_t>> cases{
        {L"ab\u03A9c", 0x03A9},          // Greek Omega: no best-fit stand-in
        {L"\u0100", 0x0100},             // A with macron, best fit would give "A"
        {L"x\u221E", 0x221E},            // infinity, best fit would give "8"
        {L"\U0001F600", 0x1F600},        // beyond the BMP: one character, not two
        {L"\u20AC\u2122\u0151", 0x0151}, // the first outside, after two inside
    };
    for (const auto& [text, refused] : cases) {
        EXPECT_EQ(firstOutsideWindows1252(text), std::optional<char32_t>(refused));
        // What slips through anyway is stored as "?", never as a look-alike.
        EXPECT_NE(toWindows1252(text).find('?'), std::string::npos);
    }
    // The character takes two UTF-16 units, yet exactly one "?" may come out.
    EXPECT_EQ(toWindows1252(L"\U0001F600"), "?");
}

TEST(Windows1252, TheRefusalHintNamesTheCharacter)
{
    EXPECT_EQ(refusedHint(0x03A9), L"\u201C\u03A9\u201D cannot be stored: a line holds only the "
                                   L"characters of the Windows-1252 code page.");
    // Three units: the opening quote and the two surrogates of U+1F600, since wchar_t has 16 bits
    // on Windows.
    EXPECT_EQ(refusedHint(0x1F600).substr(0, 3), L"\u201C\U0001F600");
}

TEST(Utf8, FileNamesBeyondTheCodePageSurviveTheRoundTrip)
{
    const std::vector<std::string> names{
        "",
        "C:\\Users\\\xC3\xA9l\xC3\xA8ve\\lines.txt",  // Latin accents
        "D:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xCE\xA9.txt", // CJK and Greek
        "\xF0\x9F\x98\x80 smile.txt",                 // beyond the BMP
    };
    for (const std::string& name : names)
        EXPECT_EQ(toUtf8(fromUtf8(name)), name);
    // Fixed expectations in one direction, because a round trip alone would also pass if both
    // conversions shared the same mistake.
    EXPECT_EQ(fromUtf8("\xCE\xA9"), L"\u03A9");
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), L"\U0001F600");
}

TEST(DialogFilter, PairsBecomeTheCommonDialogsList)
{
    using namespace std::string_literals;
    // The `s` suffix keeps the embedded nulls, at which a plain literal would be cut off. Each
    // part ends in one null and the list in one more, so "A|*.a|B" gives A, *.a and the final
    // null, and B is dropped. The literal with \x9C is split because the hex escape would
    // otherwise swallow the "be" that follows.
    const std::vector<std::pair<std::string, std::wstring>> cases{
        {"Text files (*.txt)|*.TXT", L"Text files (*.txt)\0*.TXT\0\0"s},
        {"A|*.a|B|*.b;*.c", L"A\0*.a\0B\0*.b;*.c\0\0"s},
        // A description without its patterns is left out.
        {"A|*.a|B", L"A\0*.a\0\0"s},
        {"A|*.a|", L"A\0*.a\0\0"s},
        {"Only", L"\0\0"s},
        {"", L"\0\0"s},
        {"\xC3\x9C"
         "bersicht|*.txt",
         L"\u00DCbersicht\0*.txt\0\0"s},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(dialogFilter(filter), expected) << filter;
}

TEST(BoxText, EveryLineBreakBecomesCrLf)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\rb\n", "a\r\n\r\nb\r\n"},
        {"&plain <b>text</b>", "&plain <b>text</b>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(boxText(text), expected);
}

// A file dialog opens in the folder of the file it is given (the one last
// loaded or saved, however it came), offering its name; a bare name, or
// none, stays in the folder the last dialog was left in.
TEST(FileDialog, StartsInTheFolderOfTheFileItIsGiven)
{
    struct Case {
        const wchar_t* requested;
        const wchar_t* folder;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"C:\\Work\\Sets\\live.txt", L"C:\\Work\\Sets\\", L"live.txt"},
        {L"D:/drop/b.TXT", L"D:/drop/", L"b.TXT"},
        {L"\\\\server\\share\\c.txt", L"\\\\server\\share\\", L"c.txt"},
        {L"E:d.txt", L"E:", L"d.txt"},
        {L"bare.txt", L"C:\\Users\\me\\Documents", L"bare.txt"},
        {L"", L"C:\\Users\\me\\Documents", L""},
    };
    for (const Case& c : cases) {
        const DialogStart start = dialogStart(c.requested, L"C:\\Users\\me\\Documents");
        EXPECT_EQ(start.folder, c.folder) << toUtf8(c.requested);
        EXPECT_EQ(start.name, c.name) << toUtf8(c.requested);
    }
}

TEST(MessageWindows, PostsFromOtherThreadsArriveInOrderOnTheOwnersThread)
{
    Win32MessageWindows windows;
    const DWORD owner = GetCurrentThreadId();
    std::vector<std::tuple<unsigned, std::uintptr_t, std::uintptr_t>> received;
    // Atomic because a handler run on the wrong thread would write it there; `received` has no
    // lock, as the handler is expected on the owner's thread alone.
    std::atomic<bool> wrongThread = false;
    auto window = windows.create([&](unsigned message, std::uintptr_t w, std::uintptr_t l) {
        if (GetCurrentThreadId() != owner)
            wrongThread = true;
        received.emplace_back(message, w, l);
    });
    constexpr unsigned Count = 500;
    std::thread sender([&] {
        // Message numbers of every range: the system's, winmm's, the user's.
        for (unsigned i = 0; i < Count; ++i)
            window->post(i % 3 == 0 ? 0x3C9u : i % 3 == 1 ? 0x12u : 0xC123u, i, ~std::uintptr_t(i));
    });
    // Joining first means that all posts are queued before the checks, and that no failing ASSERT
    // leaves the test with a running thread.
    sender.join();
    // Nothing arrives until the owner's loop runs.
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(pumpUntil([&] { return received.size() == Count; }));
    EXPECT_FALSE(wrongThread);
    for (unsigned i = 0; i < Count; ++i) {
        const auto [message, w, l] = received[i];
        EXPECT_EQ(message, i % 3 == 0 ? 0x3C9u : i % 3 == 1 ? 0x12u : 0xC123u);
        // The sender numbered its posts through wParam, so w == i at position i proves the order.
        // The complement in lParam sets the high bits, which would expose a value cut to 32 bits
        // in a 64-bit build.
        EXPECT_EQ(w, i);
        EXPECT_EQ(l, ~std::uintptr_t(i));
    }
}

TEST(MessageWindows, DeliverPendingHandlesWhatWasPostedSoFarNow)
{
    Win32MessageWindows windows;
    std::vector<std::uintptr_t> received;
    // Declared before it is created because the handler captures it by reference in order to post
    // to its own window.
    std::unique_ptr<MessageWindow> window;
    window = windows.create([&](unsigned, std::uintptr_t w, std::uintptr_t) {
        received.push_back(w);
        // Posted while handling: waits for the next round.
        if (w == 1)
            window->post(1, 3, 0);
    });
    window->post(1, 1, 0);
    window->post(1, 2, 0);
    // Delivers 1 and 2; handling 1 posts 3, which must stay queued until the second call, or a
    // handler that keeps posting could hold this call forever.
    window->deliverPending();
    EXPECT_EQ(received, (std::vector<std::uintptr_t>{1, 2}));
    window->deliverPending();
    EXPECT_EQ(received, (std::vector<std::uintptr_t>{1, 2, 3}));
}

TEST(MessageWindows, WhatIsQueuedWhenTheWindowGoesIsDropped)
{
    Win32MessageWindows windows;
    int delivered = 0;
    auto kept = windows.create([&](unsigned, std::uintptr_t, std::uintptr_t) { ++delivered; });
    // Adds 100 so that a single stray delivery shows up in the total, which must end at exactly 2.
    auto gone = windows.create([&](unsigned, std::uintptr_t, std::uintptr_t) { delivered += 100; });
    for (int i = 0; i < 10; ++i)
        gone->post(1, 0, 0);
    gone.reset();
    kept->post(1, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return delivered >= 1; }));
    // A second round gives any stray wake-up of the gone window its chance.
    kept->post(1, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return delivered >= 2; }));
    EXPECT_EQ(delivered, 2);
}

// A key that cannot be made (here: under a volatile key, whose children
// must be volatile too) loses only the memory, and says why, naming the key.
TEST(RegistryPortMemory, AKeyThatCannotBeWrittenIsNamed)
{
    const std::wstring parent = L"Software\\Korvan Tests\\tst_win32 volatile";
    RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str());
    // The keys on the way are made first: made by the volatile one's
    // creation, they would be volatile too.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Korvan Tests", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RegistryPortMemory memory(L"Korvan Tests\\tst_win32 volatile\\Editor");
    memory.rememberPort("Synth B");
    const std::string why = memory.whyNotRemembered();
    EXPECT_EQ(why.rfind("The chosen port is not remembered for the next run: "
                        "HKEY_CURRENT_USER\\Software\\Korvan Tests\\tst_win32 volatile\\Editor "
                        "cannot be written (",
                        0),
              0u)
        << why;
    EXPECT_EQ(memory.rememberedPort(), "");
    RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str());
    // Kept again: nothing more to say.
    memory.rememberPort("Synth B");
    EXPECT_EQ(memory.whyNotRemembered(), "");
    EXPECT_EQ(memory.rememberedPort(), "Synth B");
    RegDeleteTreeW(HKEY_CURRENT_USER, parent.c_str());
}

TEST(RegistryPortMemory, ThePortComesBackByNameInAnyScript)
{
    const std::wstring key = L"Korvan Tests\\tst_win32";
    // Clears what an interrupted run may have left. The result is ignored because the key need not
    // exist.
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + key).c_str());
    RegistryPortMemory memory(key);
    // Nothing chosen yet: none, and no error.
    EXPECT_EQ(memory.rememberedPort(), "");
    const std::vector<std::string> names{
        "Midi Through Port-0",
        "KORVAN \xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB9", // Greek, CJK, beyond the BMP
        "",
    };
    // Each name overwrites the one before, so the final empty name also checks that "" replaces a
    // stored port.
    for (const std::string& name : names) {
        memory.rememberPort(name);
        // A new object, as at the next start.
        EXPECT_EQ(RegistryPortMemory(key).rememberedPort(), name);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + key).c_str());
    EXPECT_EQ(RegistryPortMemory(key).rememberedPort(), "");
}
