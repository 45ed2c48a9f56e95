#include "win32/Korvanp.h"
#include "win32/RegistryPortMemory.h"
#include "win32/Text.h"
#include "win32/Win32MessageWindows.h"
#include "win32/Win32Prompts.h"

#include "form/EditorArguments.h"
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

// A text printed as lines, shown in a box.
std::string withoutLastNewline(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    korvan::win32::Win32Prompts prompts;
    // The same command line as on Linux. A window program has no console
    // to print to: --help, --version and a wrong argument answer in a box.
    std::vector<std::string> words;
    for (const std::wstring& word : commandLineArguments())
        words.push_back(korvan::win32::toUtf8(word));
    const korvan::form::EditorArguments arguments = korvan::form::parseEditorArguments(words);
    switch (arguments.action) {
    case korvan::form::EditorArguments::Action::Help:
        prompts.information(
            withoutLastNewline(korvan::form::editorUsage({}, korvan::form::UsageLayout::Box)));
        return 0;
    case korvan::form::EditorArguments::Action::Version:
        prompts.information(withoutLastNewline(korvan::form::editorVersionLine()));
        return 0;
    case korvan::form::EditorArguments::Action::Error:
        prompts.warning(arguments.error);
        return 1;
    case korvan::form::EditorArguments::Action::Start:
        break;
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
        if (!arguments.fileName.empty())
            window.openFile(korvan::win32::fromUtf8(arguments.fileName));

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
