#include "win32/Win32Prompts.h"

#include "win32/Text.h"

#include "form/FormLayout.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace korvan::win32 {

std::string boxText(const std::string& text)
{
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines.push_back(c);
        }
    }
    return lines;
}

HWND Win32Prompts::owner() const
{
    return m_owner && IsWindowVisible(m_owner) ? m_owner : nullptr;
}

int Win32Prompts::show(const std::string& caption, const std::string& text, UINT style) const
{
    // A message box shows its text as given: "&" and markup stay plain.
    return MessageBoxW(owner(), fromUtf8(boxText(text)).c_str(), fromUtf8(caption).c_str(),
                       style | (owner() ? 0 : MB_TASKMODAL | MB_SETFOREGROUND));
}

void Win32Prompts::information(const std::string& text)
{
    show("Information", text, MB_OK | MB_ICONINFORMATION);
}

void Win32Prompts::warning(const std::string& text)
{
    show("Warnung", text, MB_OK | MB_ICONWARNING);
}

void Win32Prompts::defaultError(const std::string& message)
{
    show(form::ApplicationTitle, defaultErrorText(message), MB_OK | MB_ICONSTOP);
}

bool Win32Prompts::confirmOverwrite(const FileDialogRequest& request, const std::string& fileName)
{
    return show(request.title, fileName + " already exists.\nDo you want to replace it?",
                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

Answer Win32Prompts::askYesNoCancel(const std::string& text)
{
    // The system's own buttons: "&Yes", "&No" and "Cancel", Escape for Cancel.
    switch (show(form::ApplicationTitle, text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return Answer::Yes;
    case IDNO:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

namespace {

// The user's Documents folder, or nothing when the system names none.
std::wstring documentsFolder()
{
    std::wstring folder;
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

// Where a name's last part begins: after its last "\\", "/" or drive colon.
std::size_t leafStart(const std::wstring& name)
{
    const std::size_t separator = name.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

} // namespace

DialogStart dialogStart(const std::wstring& requested, const std::wstring& lastFolder)
{
    const std::size_t leaf = leafStart(requested);
    if (leaf == 0)
        return {lastFolder, requested};
    return {requested.substr(0, leaf), requested.substr(leaf)};
}

std::string Win32Prompts::runFileDialog(const FileDialogRequest& request, bool save)
{
    // The dialog opens where the user's files are, never in the program's
    // folder (the working folder a shortcut may give): in the folder of the
    // file the request names, else first in Documents, then in the folder of
    // the file last chosen in either dialog. The name goes in without its
    // folder, given apart: the dialog then shows that folder and the name.
    if (m_folder.empty())
        m_folder = documentsFolder();
    const DialogStart start = dialogStart(fromUtf8(request.fileName), m_folder);
    const std::wstring& offered = start.name;

    // Room for any path Windows takes, long ones too.
    std::vector<wchar_t> name(32768, L'\0');
    if (offered.size() < name.size())
        offered.copy(name.data(), offered.size());
    const std::wstring title = fromUtf8(request.title);
    const std::wstring filter = dialogFilter(request.filter);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrInitialDir = start.folder.empty() ? nullptr : start.folder.c_str();
    // The caller adds the default extension and asks before overwriting, so
    // that a name differing only in its extension's case finds the file
    // meant; the open dialog takes a name that does not exist too, and the
    // load says why it cannot open it.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_LONGNAMES;
    if (request.hideReadOnly)
        dialog.Flags |= OFN_HIDEREADONLY;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen)
        return {};
    const std::wstring chosenName = name.data();
    if (dialog.nFileOffset > 0 && dialog.nFileOffset <= chosenName.size())
        m_folder = chosenName.substr(0, dialog.nFileOffset);
    return toUtf8(chosenName);
}

std::string Win32Prompts::openFileName(const FileDialogRequest& request)
{
    return runFileDialog(request, false);
}

std::string Win32Prompts::saveFileName(const FileDialogRequest& request)
{
    return runFileDialog(request, true);
}

} // namespace korvan::win32
