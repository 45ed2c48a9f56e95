#include "win32/Win32Prompts.h"

#include "win32/Text.h"

#include "form/FormLayout.h"
#include "form/FormPlace.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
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

namespace {

// The hook that sees the box of this thread come up; one box at a time.
thread_local HHOOK t_boxHook = nullptr;

LRESULT CALLBACK widenBoxForCaption(int code, WPARAM wParam, LPARAM lParam)
{
    const LRESULT next = CallNextHookEx(t_boxHook, code, wParam, lParam);
    // Once the box has laid itself out, before it shows.
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call && call->message == WM_INITDIALOG) {
        wchar_t className[16]{};
        GetClassNameW(call->hwnd, className, 16);
        if (std::wstring(className) == L"#32770") {
            UnhookWindowsHookEx(t_boxHook);
            t_boxHook = nullptr;
            widenForCaption(call->hwnd);
        }
    }
    return next;
}

} // namespace

void widenForCaption(HWND box)
{
    std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    caption.resize(static_cast<std::size_t>(
        GetWindowTextW(box, caption.data(), static_cast<int>(caption.size()))));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (caption.empty() ||
        !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return;
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = GetDC(box);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    DeleteObject(font);

    RECT frame{};
    GetWindowRect(box, &frame);
    int needed = form::captionRoom(extent.cx, text.tmHeight);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor))
        needed = std::min<int>(needed, monitor.rcWork.right - monitor.rcWork.left);
    const int grown = needed - (frame.right - frame.left);
    if (grown <= 0)
        return;
    // Grown on both sides, and its text, icon and buttons moved along, so
    // that the box stays as the system laid it out, centred where it was.
    SetWindowPos(box, nullptr, frame.left - grown / 2, frame.top, needed, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        SetWindowPos(child, nullptr, place.left + grown / 2, place.top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }
}

int Win32Prompts::show(const std::string& caption, const std::string& text, UINT style) const
{
    // The system sizes a box for its text and buttons alone; the caption
    // would then show cut in the title bar.
    if (!t_boxHook)
        t_boxHook = SetWindowsHookExW(WH_CALLWNDPROCRET, &widenBoxForCaption, nullptr,
                                      GetCurrentThreadId());
    // A message box shows its text as given: "&" and markup stay plain.
    const int answer =
        MessageBoxW(owner(), fromUtf8(boxText(text)).c_str(), fromUtf8(caption).c_str(),
                    style | (owner() ? 0 : MB_TASKMODAL | MB_SETFOREGROUND));
    if (t_boxHook) {
        UnhookWindowsHookEx(t_boxHook);
        t_boxHook = nullptr;
    }
    return answer;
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
