// Loading and saving line files: the "Load Text from File" and "Save to Text
// File" buttons and the File menu's "&Open" and "Save &As...", and the .syx
// files of its import and export. File names are UTF-8, as the dialogs give
// them.
#include "form/FormBehaviour.h"

#include "form/FormLayout.h"
#include "form/FormTexts.h"

#include "linefile/ByteFile.h"
#include "linefile/FileErrorReason.h"
#include "linefile/LineFile.h"
#include "send/SendTelegram.h"
#include "send/SysExFile.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace korvan::form {

namespace {

constexpr const char* LineFileFilter = "Text files (*.txt)|*.TXT";
constexpr std::string_view LineFileExtension = "TXT";
constexpr const char* SysExFileFilter = "SysEx files (*.syx)|*.SYX";
constexpr std::string_view SysExFileExtension = "SYX";

FileDialogRequest lineFileRequest(const char* title, const std::string& lastFileName)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = LineFileFilter;
    request.defaultExtension = std::string(LineFileExtension);
    request.fileName = lastFileName;
    request.hideReadOnly = true;
    return request;
}

std::filesystem::path pathOf(const std::string& name)
{
#ifdef _WIN32
    // Windows keeps names in UTF-16: the UTF-8 bytes are converted.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
#else
    return std::filesystem::path(name);
#endif
}

std::string nameOf(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
#else
    return path.string();
#endif
}

std::string absoluteName(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(pathOf(name), error);
    return error ? name : nameOf(whole);
}

bool exists(const std::string& name)
{
    std::error_code error;
    return std::filesystem::exists(pathOf(name), error);
}

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The file meant by a name from a file dialog. A name without an extension
// gets the default one. On a disk that tells cases apart, an existing file
// whose name differs only in the case of that extension is the file meant
// ("f40" opens "f40.txt"), as it is where the names are one file; a new file
// gets the extension as given.
std::string withDefaultExtension(const std::string& fileName, std::string_view extension)
{
    std::size_t nameStart = fileName.size();
    while (nameStart > 0 && !isSeparator(fileName[nameStart - 1]))
        --nameStart;
    const std::string name = fileName.substr(nameStart);
    if (extension.empty() || name.empty())
        return fileName;
    std::string wanted;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        wanted = name + '.' + std::string(extension);
    else if (equalIgnoringAsciiCase(std::string_view(name).substr(dot + 1), extension))
        wanted = name;
    else
        return fileName;
    const std::string folder = fileName.substr(0, nameStart);
    if (exists(folder + wanted))
        return folder + wanted;
    const std::string_view stem =
        std::string_view(wanted).substr(0, wanted.size() - extension.size());
    std::error_code error;
    for (std::filesystem::directory_iterator it(pathOf(folder.empty() ? "." : folder), error), end;
         !error && it != end; it.increment(error)) {
        const std::string entry = nameOf(it->path().filename());
        if (entry.size() == wanted.size() && entry.starts_with(stem) &&
            equalIgnoringAsciiCase(entry, wanted))
            return folder + entry;
    }
    return folder + wanted;
}

// A file read or written on the window's thread can keep it waiting (another
// program's lock holds a save for seconds): for that long the window shows
// the hourglass and says in its caption what it waits for.
class ShownWait {
public:
    ShownWait(FormView& view, const std::string& status) : m_view(view)
    {
        m_view.setCaption(std::string(ApplicationTitle) + " - " + status);
        m_view.setBusy(true);
    }
    ~ShownWait()
    {
        m_view.setBusy(false);
        m_view.setCaption(ApplicationTitle);
    }
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;

private:
    FormView& m_view;
};

// The reason of a failed save, for the line under the box's text: the
// system's words for the error number, or ours where the number alone does
// not say why (another program's lock, no room for the copy that keeps the
// old contents, a file left damaged).
std::string reasonOf(const AtomicWriteResult& written)
{
    if (written.reason == AtomicWriteResult::Reason::SystemError && !written.damaged)
        return fileErrorReason(written.error);
    return describeWriteFailure(written);
}

} // namespace

void FormBehaviour::chooseAndLoadFile()
{
    if (!mayDiscardChanges())
        return;
    const FileDialogRequest request = lineFileRequest("Open MIDI Text File", m_openFileName);
    const std::string typed = m_prompts.openFileName(request);
    if (typed.empty())
        return;
    loadLinesFrom(withDefaultExtension(typed, LineFileExtension));
}

void FormBehaviour::loadLinesFrom(const std::string& fileName)
{
    m_openFileName = fileName;

    // The whole file is read before the table is touched: a file that
    // cannot be read leaves the table, and the lines not saved yet, as they
    // were.
    const LineFileReadResult file = [&] {
        const ShownWait wait(m_view, ReadingStatus + fileName);
        return readLineFile(fileName);
    }();
    // A file whose reads wait is said in our words: the system's for the
    // number would blame a connection.
    const auto reason = [](int error) {
        return error == ReadTimedOut ? lineFileErrorText(error) : fileErrorReason(error);
    };
    if (file.openError != 0) {
        m_prompts.warning(fileName + ": Error " +
                          std::to_string(desktopErrorNumber(file.openError)) +
                          " opening text file for reading \n" + reason(file.openError));
        return;
    }
    if (file.readError != 0) {
        // The box's full stop after the number's line, as without a reason.
        throw std::runtime_error(fileName + ": Error " +
                                 std::to_string(desktopErrorNumber(file.readError)) +
                                 " reading text file.\n" + reason(file.readError));
    }
    // A save of it was cut off: its lines may be of two sets, and the old
    // set is in the kept copy. The lines are shown as the file holds them,
    // for the user to look at and choose; a quick save then asks for a
    // name rather than write them over the file.
    if (!file.damagedKeptCopy.empty()) {
        m_prompts.warning(fileName + ": " +
                          damagedFileText(file.damagedKeptCopy, file.interruptedAt) +
                          ". Its lines are loaded as the file holds them.");
        m_lines.loadLines(file.lines);
        m_fileName.clear();
        takeAsSaved();
        return;
    }
    m_lines.loadLines(file.lines);
    m_fileName = fileName;
    // The next save dialog starts from the file loaded: its folder and name.
    m_saveFileName = fileName;
    takeAsSaved();
}

void FormBehaviour::chooseAndSaveFile()
{
    m_lines.JustifyLbl();

    const std::string fileName = chooseSaveFileName();
    if (fileName.empty())
        return;
    saveLinesTo(fileName);
}

bool FormBehaviour::saveLinesTo(const std::string& fileName)
{
    m_saveFileName = fileName;

    const int count = m_lines.lastNonBlankLine();
    const AtomicWriteResult written = [&] {
        const ShownWait wait(m_view, SavingStatus + fileName);
        return writeLineFile(fileName, m_lines.lineTable(), count);
    }();
    if (written.stage == AtomicWriteResult::Stage::Open) {
        m_prompts.warning(fileName + ": Error " +
                          std::to_string(desktopErrorNumber(written.error)) +
                          " opening text file for writing \n" + reasonOf(written));
        return false;
    }
    m_lines.setLineCount(count);
    // A write that failed part-way is reported as the failure it is, never
    // as lines saved.
    if (!written.ok()) {
        throw std::runtime_error(fileName + ": Error " +
                                 std::to_string(desktopErrorNumber(written.error)) +
                                 " writing text file.\n" + reasonOf(written));
    }
    m_fileName = fileName;
    takeAsSaved();
    m_prompts.information(std::to_string(count) + " line(s) saved to " + fileName);
    return true;
}

void FormBehaviour::openFileNamed(const std::string& fileName)
{
    guarded([this, &fileName] {
        if (!mayDiscardChanges())
            return;
        // A name that exists is the file meant; otherwise as the open
        // dialog's names are taken, with the default extension. A name
        // relative to the working folder is made whole, so that the save
        // dialog later finds its folder.
        const std::string whole = absoluteName(fileName);
        loadLinesFrom(exists(whole) ? whole : withDefaultExtension(whole, LineFileExtension));
    });
}

std::string FormBehaviour::chooseSaveFileName()
{
    FileDialogRequest request = lineFileRequest("Save Text File", m_saveFileName);
    request.confirmOverwrite = true;
    // A "No" to the overwrite question goes back to the dialog.
    for (;;) {
        const std::string typed = m_prompts.saveFileName(request);
        if (typed.empty())
            return {};
        const std::string fileName = withDefaultExtension(typed, LineFileExtension);
        if (!exists(fileName) || m_prompts.confirmOverwrite(request, fileName))
            return fileName;
        request.fileName = fileName;
    }
}

// Unsaved changes -----------------------------------------------------------

LineTable FormBehaviour::shownTable() const
{
    LineTable table = m_lines.lineTable();
    table.setLine(m_lines.CurrentLine(), m_lines.pendingLine());
    return table;
}

void FormBehaviour::takeAsSaved()
{
    m_savedTable = shownTable();
}

bool FormBehaviour::hasUnsavedChanges() const
{
    return !(shownTable() == m_savedTable);
}

bool FormBehaviour::saveIntoLastFile()
{
    const std::string fileName =
        m_fileName.empty() || !m_view.savesByName() ? chooseSaveFileName() : m_fileName;
    return !fileName.empty() && saveLinesTo(fileName);
}

bool FormBehaviour::mayDiscardChanges()
{
    // A second way out while the question is open (a close box, a key, the
    // session's end) goes nowhere, and asks nothing: the open question's
    // answer decides.
    if (m_questionOpen)
        return false;
    if (!hasUnsavedChanges())
        return true;
    struct Open {
        bool& flag;
        explicit Open(bool& f) : flag(f) { flag = true; }
        ~Open() { flag = false; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    } open(m_questionOpen);
    switch (m_prompts.askYesNoCancel(SaveChangesQuestion)) {
    case Answer::No:
        return true;
    case Answer::Cancel:
        return false;
    case Answer::Yes:
        break;
    }
    // The usual save, as Ctrl+S saves.
    m_lines.JustifyLbl();
    return saveIntoLastFile();
}

bool FormBehaviour::sessionEnding(bool mayAsk)
{
    // The question is open: the session waits for its answer.
    if (m_questionOpen)
        return false;
    if (!mayAsk)
        return true;
    bool goOn = false;
    guarded([this, &goOn] { goOn = mayDiscardChanges(); });
    // The window closes next, as the session ends: the answer stands.
    if (goOn)
        takeAsSaved();
    return goOn;
}

// SysEx files ---------------------------------------------------------------

void FormBehaviour::ImportSysEx1Click()
{
    guarded([this] { importSysExFile(); });
}

void FormBehaviour::ExportSysEx1Click()
{
    guarded([this] { exportSysExFile(); });
}

void FormBehaviour::importSysExFile()
{
    // The fields as typed count: the active line is where the import begins.
    m_lines.JustifyLbl();
    FileDialogRequest request;
    request.title = "Import SysEx File";
    request.filter = SysExFileFilter;
    request.defaultExtension = std::string(SysExFileExtension);
    request.fileName = m_sysExFileName;
    const std::string typed = m_prompts.openFileName(request);
    if (typed.empty())
        return;
    const std::string fileName = withDefaultExtension(typed, SysExFileExtension);
    m_sysExFileName = fileName;

    std::vector<Byte> bytes;
    const int error = [&] {
        const ShownWait wait(m_view, ReadingStatus + fileName);
        return readFileBytes(fileName, bytes);
    }();
    if (error != 0) {
        m_prompts.warning(fileName + ": Error " + std::to_string(desktopErrorNumber(error)) +
                          " reading SysEx file.\n" + fileErrorReason(error));
        return;
    }
    // Everything is decided before the question: a refusal changes nothing.
    const SysExImport plan = planSysExImport(bytes, m_lines.lineTable(), m_lines.CurrentLine());
    if (!plan.refusal.empty()) {
        m_prompts.warning(fileName + ": " + plan.refusal);
        return;
    }
    if (m_prompts.askYesNoCancel(replacedLinesQuestion(plan)) != Answer::Yes)
        return;
    applySysExImport(plan, m_lines.lineTable());
    m_lines.setLineCount(std::max(m_lines.LineCount(), m_lines.lastNonBlankLine()));
    // The active line is the first hex line now: shown in the hex view.
    m_lines.ShowLine(m_lines.CurrentLine());
}

void FormBehaviour::exportSysExFile()
{
    // What Send would send for the active line, stored as Send stores it:
    // a run over the capacity fails here as its send fails.
    const int active = m_lines.CurrentLine();
    const bool hex = m_entries.hexState();
    const std::vector<Byte> activeBytes = storeAndBuildTelegram(m_lines, hex);
    const LineTable& table = m_lines.lineTable();
    const std::vector<LineTelegram> every = everyLineTelegrams(table);

    bool everyLine = false;
    bool filePerLine = false;
    const bool activeIsAll =
        every.empty() || (every.size() == 1 && every.front().firstLine == active);
    if (!activeIsAll) {
        const Answer all = m_prompts.askYesNoCancel(
            "Export every line (" + std::to_string(every.size()) +
            " telegrams: each text line and each hex run), not only line " +
            std::to_string(active) + "?");
        if (all == Answer::Cancel)
            return;
        everyLine = all == Answer::Yes;
        if (everyLine) {
            const Answer each = m_prompts.askYesNoCancel(
                "Write one file for each line (NAME-01.syx, NAME-02.syx, ...)? No writes them all "
                "into one file.");
            if (each == Answer::Cancel)
                return;
            filePerLine = each == Answer::Yes;
        }
    }

    // A run that Send would refuse is refused here in the same words.
    std::vector<std::pair<int, const std::vector<Byte>*>> runs;
    if (everyLine) {
        for (const LineTelegram& t : every)
            if (t.hex)
                runs.emplace_back(t.firstLine, &t.bytes);
    } else if (hex) {
        runs.emplace_back(active, &activeBytes);
    }
    for (const auto& [firstLine, bytes] : runs) {
        const std::string problem = hexRunProblem(table, firstLine, *bytes);
        if (!problem.empty()) {
            m_prompts.warning(
                problem + ". A hex run must form complete MIDI messages; nothing was exported.");
            return;
        }
    }
    if (everyLine ? every.empty() : activeBytes.empty()) {
        m_prompts.information(everyLine ? std::string("Nothing to export: no line sends any bytes.")
                                        : "Nothing to export: line " + std::to_string(active) +
                                              " sends no bytes.");
        return;
    }

    FileDialogRequest request;
    request.title = "Export as SysEx File";
    request.filter = SysExFileFilter;
    request.defaultExtension = std::string(SysExFileExtension);
    request.fileName = m_sysExFileName;
    request.confirmOverwrite = true;
    std::vector<std::pair<std::string, std::vector<Byte>>> files;
    for (;;) {
        const std::string typed = m_prompts.saveFileName(request);
        if (typed.empty())
            return;
        const std::string fileName = withDefaultExtension(typed, SysExFileExtension);
        files.clear();
        if (filePerLine) {
            for (std::size_t i = 0; i < every.size(); ++i)
                files.emplace_back(numberedSysExName(fileName, i + 1, every.size()),
                                   every[i].bytes);
        } else if (everyLine) {
            std::vector<Byte> all;
            for (const LineTelegram& t : every)
                all.insert(all.end(), t.bytes.begin(), t.bytes.end());
            files.emplace_back(fileName, std::move(all));
        } else {
            files.emplace_back(fileName, activeBytes);
        }
        // One question for the first name that exists; No goes back to the
        // dialog.
        const auto existing = std::find_if(files.begin(), files.end(),
                                           [](const auto& file) { return exists(file.first); });
        m_sysExFileName = fileName;
        if (existing == files.end() || m_prompts.confirmOverwrite(request, existing->first))
            break;
        request.fileName = fileName;
    }
    if (!writeSysExFiles(files))
        return;
    std::size_t total = 0;
    for (const auto& file : files)
        total += file.second.size();
    m_prompts.information(
        files.size() == 1
            ? std::to_string(total) + " byte(s) exported to " + files.front().first
            : std::to_string(total) + " byte(s) exported to " + std::to_string(files.size()) +
                  " files, " + files.front().first + " to " + files.back().first);
}

bool FormBehaviour::writeSysExFiles(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files)
{
    for (const auto& file : files) {
        // Named, not bound: a lambda cannot capture a structured binding
        // on every compiler we build with.
        const std::string& fileName = file.first;
        const std::vector<std::uint8_t>& bytes = file.second;
        const AtomicWriteResult written = [&] {
            const ShownWait wait(m_view, SavingStatus + fileName);
            return writeFileAtomically(
                fileName,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }();
        if (!written.ok()) {
            m_prompts.warning(fileName + ": Error " +
                              std::to_string(desktopErrorNumber(written.error)) +
                              " writing SysEx file.\n" + reasonOf(written));
            return false;
        }
    }
    return true;
}

} // namespace korvan::form
