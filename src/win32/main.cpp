#include "win32/Korvanp.h"
#include "win32/RegistryPortMemory.h"
#include "win32/Win32MessageWindows.h"
#include "win32/Win32Prompts.h"

#include "midihost/winmm/WinmmMidiSystem.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    korvan::win32::Win32Prompts prompts;
    try {
        // Made first, it outlives the window, whose port component uses it
        // until it is destroyed.
        korvan::WinmmMidiSystem midiSystem;
        korvan::win32::Win32MessageWindows messageWindows;
        korvan::win32::RegistryPortMemory portMemory;
        korvan::win32::TForm01 window(prompts, midiSystem, portMemory, messageWindows);
        prompts.setOwner(window.handle());
        window.show(show);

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
