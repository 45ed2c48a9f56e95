#include "win32/Korvanp.h"
#include "win32/RegistryPortMemory.h"
#include "win32/Win32MessageWindows.h"
#include "win32/Win32Prompts.h"

#include "midihost/winmm/WinmmMidiSystem.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

namespace {

// The words of the command line after the program's name.
std::vector<std::wstring> commandLineArguments()
{
    std::vector<std::wstring> words;
    int count = 0;
    if (LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            words.emplace_back(list[i]);
        LocalFree(list);
    }
    return words;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    korvan::win32::Win32Prompts prompts;
    // A window program has no console to print to: --help and --version
    // answer in a box.
    const std::vector<std::wstring> arguments = commandLineArguments();
    if (!arguments.empty() && (arguments[0] == L"--help" || arguments[0] == L"-h")) {
        prompts.information("Usage: korvan-editor [file]\n\nEdits the label lines of the "
                            "KORVAN unit and sends them over MIDI.\n\n"
                            "file\tA line file to load at start-up.\n"
                            "--help\tShows this text.\n--version\tShows the version.");
        return 0;
    }
    if (!arguments.empty() && arguments[0] == L"--version") {
        prompts.information("korvan-editor " KORVAN_VERSION);
        return 0;
    }
    try {
        // Made first, it outlives the window, whose port component uses it
        // until it is destroyed.
        korvan::WinmmMidiSystem midiSystem;
        korvan::win32::Win32MessageWindows messageWindows;
        korvan::win32::RegistryPortMemory portMemory;
        korvan::win32::TForm01 window(prompts, midiSystem, portMemory, messageWindows);
        prompts.setOwner(window.handle());
        window.show(show);
        if (!arguments.empty())
            window.openFile(arguments[0]);

        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (window.preTranslate(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        // The window could not be made: nothing to go on with.
        prompts.setOwner(nullptr);
        prompts.defaultError(error.what());
        return 1;
    }
}
