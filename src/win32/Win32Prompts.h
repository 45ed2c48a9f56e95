#pragma once

#include "prompts/Prompts.h"

#include <windows.h>

#include <string>

namespace korvan::win32 {

// The boxes and dialogs of the Windows editor: message boxes, and the common
// open and save dialogs with names in UTF-16, so any name the user can type
// comes through. The boxes belong to the main window once it shows.
class Win32Prompts : public Prompts {
public:
    void setOwner(HWND owner) { m_owner = owner; }

    void information(const std::string& text) override;
    void warning(const std::string& text) override;
    void defaultError(const std::string& message) override;
    std::string openFileName(const FileDialogRequest& request) override;
    std::string saveFileName(const FileDialogRequest& request) override;
    bool confirmOverwrite(const FileDialogRequest& request, const std::string& fileName) override;
    Answer askYesNoCancel(const std::string& text) override;

private:
    // The main window while it shows; before that, none, so that a box at
    // start-up stands on its own in the task bar.
    HWND owner() const;
    int show(const std::string& caption, const std::string& text, UINT style) const;
    std::string runFileDialog(const FileDialogRequest& request, bool save);

    HWND m_owner = nullptr;
    // Where the next file dialog opens; empty until the first one.
    std::wstring m_folder;
};

// Where a file dialog opens and the name it offers: the folder and the name
// of the file the request names (the file last loaded or saved); for a
// bare name, or none, that name in `lastFolder` (where the last dialog was
// left, at first Documents).
struct DialogStart {
    std::wstring folder;
    std::wstring name;
};
DialogStart dialogStart(const std::wstring& requested, const std::wstring& lastFolder);
// Widens a message box that is too narrow for its caption in the title bar
// (form::captionRoom, in the system's caption font), on both sides and with
// its controls, within the work area.
void widenForCaption(HWND box);

// A box's text with every line break as CR LF, which the box shows as one.
std::string boxText(const std::string& text);

} // namespace korvan::win32
