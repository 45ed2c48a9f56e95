#include "linefile/LineFile.h"

#include "linefile/AtomicFileShared.h"

#include "lines/LineTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#ifdef _WIN32
#include "linefile/WindowsFiles.h"

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
static_assert(korvan::ReadTimedOut == ERROR_TIMEOUT);
#endif

namespace korvan {

namespace {

constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char EndOfFile = 0x1A;
constexpr std::size_t ChunkSize = 64 * 1024;

// Splits the byte stream into lines, keeping no more than 72 columns of the
// line in hand. With a survey it also notes what the load passes over, and
// goes on past the 100th line only to count the lines there.
class LineSplitter {
public:
    LineSplitter(std::vector<TextLine>& lines, LineFileSurvey* survey)
        : m_lines(lines), m_survey(survey)
    {
    }

    // Returns false once the file has ended (0x1A, or 100 lines without a
    // survey).
    bool feed(const char* bytes, std::size_t count)
    {
        const char* p = bytes;
        const char* const end = bytes + count;
        // Only CR and 0x1A end anything, so the bytes between them are taken
        // as a run; memchr keeps a long file without line ends quick.
        const char* nextCR = find(p, end, CR);
        const char* nextEnd = find(p, end, EndOfFile);
        while (p < end) {
            if (m_afterCR) {
                m_afterCR = false;
                if (*p == LF) {
                    ++p;
                    continue;
                }
            }
            if (full() && m_survey && p < nextEnd) {
                p = countIgnored(p, nextEnd);
                continue;
            }
            if (nextCR < p)
                nextCR = find(p, end, CR);
            const char* stop = std::min(nextCR, nextEnd);
            if (stop > p) {
                takeRun(p, stop);
                p = stop;
                continue;
            }
            if (*p == EndOfFile) {
                m_endMark = place();
                m_endMarkEndsChunk = p + 1 == end;
                if (m_survey && !m_endMarkEndsChunk)
                    m_survey->endMark = m_endMark;
                finish();
                return false;
            }
            // A CR ends the line in hand, also an empty one.
            if (m_survey)
                m_survey->hasCR = true;
            endLine();
            m_afterCR = true;
            ++p;
            if (full() && !m_survey)
                return false;
        }
        return true;
    }

    // A last line without a line end is still a line.
    void finish()
    {
        if (m_pending)
            endLine();
    }

    // Where a 0x1A ended the file, and whether it was the last byte of the
    // chunk fed: whether the file goes on after it is then the reader's to find.
    std::optional<FilePlace> endMarkEndingChunk() const
    {
        return m_endMarkEndsChunk ? std::optional(m_endMark) : std::nullopt;
    }

private:
    static const char* find(const char* from, const char* end, char c)
    {
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    }
    bool full() const { return m_lines.size() >= static_cast<std::size_t>(MaxLines); }
    std::int64_t lineNumber() const
    {
        return static_cast<std::int64_t>(m_lines.size()) + m_ignored + 1;
    }
    FilePlace place() const { return {lineNumber(), m_column + 1}; }

    void takeRun(const char* from, const char* stop)
    {
        m_pending = true;
        const std::size_t length = static_cast<std::size_t>(stop - from);
        if (!full()) {
            const std::size_t room = static_cast<std::size_t>(LineWidth) - m_line.size();
            m_line.append(from, std::min(room, length));
            if (m_survey && length > room)
                noteDropped(from + room, stop);
            if (m_survey && !m_bareLFSeen) {
                if (const char* lf = find(from, stop, LF); lf != stop) {
                    m_bareLFSeen = true;
                    m_survey->bareLineFeeds.push_back({lineNumber(), m_column + (lf - from) + 1});
                }
            }
        }
        m_column += static_cast<std::int64_t>(length);
    }

    // The bytes of the line in hand past column 72, which the load cuts off.
    void noteDropped(const char* from, const char* stop)
    {
        auto& parts = m_survey->droppedParts;
        if (!m_droppedNoted) {
            m_droppedNoted = true;
            parts.push_back({lineNumber(), {}, 0});
        }
        LineFileSurvey::DroppedPart& part = parts.back();
        const std::size_t length = static_cast<std::size_t>(stop - from);
        const std::size_t room = LineFileSurvey::DroppedKept - part.start.size();
        part.start.append(from, std::min(room, length));
        part.length += static_cast<std::int64_t>(length);
    }

    // Past the 100th line only the lines are counted: every CR ends one.
    // Counting a whole run at once keeps a file of billions of short lines
    // as quick as one long line. Returns where counting stopped: after the
    // last CR of the run, or at its end.
    const char* countIgnored(const char* from, const char* stop)
    {
        const std::string_view run(from, static_cast<std::size_t>(stop - from));
        const std::size_t lastCR = run.rfind(CR);
        if (lastCR == std::string_view::npos) {
            m_pending = true;
            m_column += static_cast<std::int64_t>(run.size());
            return stop;
        }
        m_ignored += static_cast<std::int64_t>(std::count(run.begin(), run.end(), CR));
        m_survey->hasCR = true;
        m_survey->linesIgnored = m_ignored;
        m_pending = false;
        m_column = 0;
        m_afterCR = true;
        return from + lastCR + 1;
    }

    void endLine()
    {
        if (full())
            ++m_ignored;
        else
            m_lines.push_back(TextLine::fromText(m_line));
        if (m_survey)
            m_survey->linesIgnored = m_ignored;
        m_line.clear();
        m_pending = false;
        m_bareLFSeen = false;
        m_droppedNoted = false;
        m_column = 0;
    }

    std::vector<TextLine>& m_lines;
    LineFileSurvey* m_survey;
    std::string m_line;
    std::int64_t m_column = 0;  // bytes of the line in hand, also past column 72
    std::int64_t m_ignored = 0; // lines past the 100th (counted with a survey only)
    bool m_pending = false;
    bool m_afterCR = false;
    bool m_bareLFSeen = false;
    bool m_droppedNoted = false;
    FilePlace m_endMark;
    bool m_endMarkEndsChunk = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
} // namespace

namespace {

using Clock = std::chrono::steady_clock;

// A file opened without waiting (O_NONBLOCK) that says its read would wait:
// looked at again as data comes, for at most ReadWaitMs since the last data.
// True when it may be read again.
bool mayReadAgain(std::FILE* stream, Clock::time_point lastData)
{
#ifdef _WIN32
    (void)stream;
    (void)lastData;
    return false;
#else
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    const auto waited = Clock::now() - lastData;
    if (waited >= std::chrono::milliseconds(ReadWaitMs))
        return false;
    // A short poll: a file that says ready and still gives nothing is
    // looked at again soon, never in a busy loop.
    pollfd ready{::fileno(stream), POLLIN, 0};
    ::poll(&ready, 1, 20);
    std::clearerr(stream);
    return true;
#endif
}

// `progress` counts the reads that returned, for a caller that waits on
// another thread (readFile).
LineFileReadResult readStream(std::FILE* stream, LineFileSurvey* survey,
                              std::atomic<std::uint64_t>* progress = nullptr)
{
    LineFileReadResult result;
    LineSplitter splitter(result.lines, survey);
    auto chunk = std::make_unique<char[]>(ChunkSize);
    Clock::time_point lastData = Clock::now();
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(chunk.get(), 1, ChunkSize, stream);
        if (progress)
            ++*progress;
        if (n > 0)
            lastData = Clock::now();
        if (!splitter.feed(chunk.get(), n)) {
            const std::optional<FilePlace> mark = splitter.endMarkEndingChunk();
            if (survey && mark && std::fgetc(stream) != EOF)
                survey->endMark = mark;
            return result;
        }
        if (n < ChunkSize) {
            if (std::ferror(stream) && mayReadAgain(stream, lastData))
                continue;
            if (std::ferror(stream) && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                result.readError = ReadTimedOut;
                return result;
            }
            if (std::ferror(stream)) {
#ifdef _WIN32
                // The system's number, which the C library keeps beside errno.
                result.readError = _doserrno != 0 ? int(_doserrno) : ERROR_READ_FAULT;
#else
                result.readError = errno != 0 ? errno : EIO;
#endif
                return result;
            }
            splitter.finish();
            return result;
        }
    }
}

#ifdef _WIN32

// Opens a disk file by its UTF-8 name for reading, or gives the error number
// of the refusal in the system's numbers: a folder ERROR_DIRECTORY_NOT_SUPPORTED,
// a device or pipe ERROR_NOT_SUPPORTED. The name goes to the wide call: a narrow one would be read
// in the ANSI code page.
std::FILE* openRegularFile(const std::string& path, int& error,
                           atomicfile::UnfinishedWrite& unfinished)
{
    std::wstring wide;
    if (!windows::widePath(path, wide)) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = int(::GetLastError());
        return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = int(windows::DirectoryNotSupported);
        return nullptr;
    }
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = int(::GetLastError());
        return nullptr;
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        error = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
    unfinished = atomicfile::keptCopyOfUnfinishedWrite(h);
    // The descriptor owns the handle from here, and the stream the descriptor.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        error = ERROR_IO_DEVICE;
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "rb");
    if (!file) {
        ::_close(fd);
        error = ERROR_IO_DEVICE;
        return nullptr;
    }
    error = 0;
    return file;
}

#else

// 0 for a regular file; otherwise the error number that refuses it: a
// folder EISDIR, any other kind (FIFO, device, socket) ENOTSUP, as the save
// refuses them.
int refusalOf(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
}

// Opens a regular file for reading, or gives the error number of the
// refusal. A FIFO nobody writes to, or a device, would hold the open or the
// reads forever, and opening a device can change it: the kind is checked
// before the open, and again on what was opened, which the open does not
// wait for.
std::FILE* openRegularFile(const std::string& path, int& error,
                           atomicfile::UnfinishedWrite& unfinished)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = errno != 0 ? errno : EIO;
        return nullptr;
    }
    if ((error = refusalOf(status)) != 0)
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno != 0 ? errno : EIO;
        return nullptr;
    }
    if (::fstat(fd, &status) != 0)
        error = errno != 0 ? errno : EIO;
    else
        error = refusalOf(status);
    if (error == 0) {
        // O_NONBLOCK stays: a regular file's reads take no notice of it, and
        // a system file that does (/proc/kmsg) then says that its read would
        // wait rather than waiting, which readStream bounds.
        unfinished = atomicfile::keptCopyOfUnfinishedWrite(fd);
        if (std::FILE* file = ::fdopen(fd, "rb"))
            return file;
        error = errno != 0 ? errno : EIO;
    }
    ::close(fd);
    return nullptr;
}

#endif

LineFileReadResult readFileHere(const std::string& path, LineFileSurvey* survey,
                                std::atomic<std::uint64_t>* progress = nullptr)
{
    int error = 0;
    atomicfile::UnfinishedWrite unfinished;
    std::unique_ptr<std::FILE, FileCloser> file(openRegularFile(path, error, unfinished));
    if (progress)
        ++*progress;
    if (!file) {
        LineFileReadResult result;
        result.openError = error;
        return result;
    }
    LineFileReadResult result = readStream(file.get(), survey, progress);
    result.damagedKeptCopy = unfinished.keptCopy;
    result.interruptedAt = unfinished.interruptedAt;
    return result;
}

#ifdef __EMSCRIPTEN__

// One thread, and files that are all in memory: nothing waits.
LineFileReadResult readFile(const std::string& path, LineFileSurvey* survey)
{
    return readFileHere(path, survey);
}

#else

// A read of a named file on a thread of its own, which the caller waits for.
// Shared: a caller that gave up leaves it to the thread, which ends, closing
// the file, whenever the read that holds it returns.
struct ReadJob {
    std::string path;
    bool surveyed = false;
    LineFileSurvey survey;
    LineFileReadResult result;
    std::atomic<std::uint64_t> progress{0};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Reads as readFileHere does, but gives up once ReadWaitMs pass without the
// open or a read returning: some "regular" files' reads wait for good (a
// system file, a file system that does not answer), and no O_NONBLOCK helps.
LineFileReadResult readFile(const std::string& path, LineFileSurvey* survey)
{
    auto job = std::make_shared<ReadJob>();
    job->path = path;
    job->surveyed = survey != nullptr;
    try {
        std::thread([job] {
            LineFileReadResult result =
                readFileHere(job->path, job->surveyed ? &job->survey : nullptr, &job->progress);
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->result = std::move(result);
            job->done = true;
            job->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: read here, as the one-thread build does.
        return readFileHere(path, survey);
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    std::uint64_t seen = 0;
    while (!job->finished.wait_for(lock, std::chrono::milliseconds(ReadWaitMs),
                                   [&job] { return job->done; })) {
        const std::uint64_t now = job->progress.load();
        if (now == seen) {
            LineFileReadResult result;
            (now == 0 ? result.openError : result.readError) = ReadTimedOut;
            return result;
        }
        seen = now;
    }
    if (survey)
        *survey = std::move(job->survey);
    return std::move(job->result);
}

#endif

// The damage check of openRegularFile on a file that is already open (a
// shell's `< FILE`); nothing for a pipe or a terminal. The position stays.
atomicfile::UnfinishedWrite unfinishedWriteOf(int fd)
{
#ifdef _WIN32
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1 || ::GetFileType(HANDLE(handle)) != FILE_TYPE_DISK)
        return {};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(HANDLE(handle), LARGE_INTEGER{}, &here, FILE_CURRENT))
        return {};
    atomicfile::UnfinishedWrite unfinished = atomicfile::keptCopyOfUnfinishedWrite(HANDLE(handle));
    ::SetFilePointerEx(HANDLE(handle), here, nullptr, FILE_BEGIN);
    return unfinished;
#else
    return fd < 0 ? atomicfile::UnfinishedWrite{} : atomicfile::keptCopyOfUnfinishedWrite(fd);
#endif
}

LineFileReadResult readOpenStream(std::FILE* stream, LineFileSurvey* survey)
{
#ifdef _WIN32
    const atomicfile::UnfinishedWrite unfinished = unfinishedWriteOf(::_fileno(stream));
#else
    const atomicfile::UnfinishedWrite unfinished = unfinishedWriteOf(::fileno(stream));
#endif
    LineFileReadResult result = readStream(stream, survey);
    result.damagedKeptCopy = unfinished.keptCopy;
    result.interruptedAt = unfinished.interruptedAt;
    return result;
}

} // namespace

LineFileReadResult readLineStream(std::FILE* stream)
{
    return readOpenStream(stream, nullptr);
}

std::string lineFileErrorText(int error)
{
    if (error == ReadTimedOut)
        return "reading it waits: no data came for " + std::to_string(ReadWaitMs / 1000) +
               " seconds";
    return systemErrorText(error);
}

std::string damagedFileText(const std::string& keptCopy, std::int64_t interruptedAt)
{
    std::string when;
    const std::time_t seconds = static_cast<std::time_t>(interruptedAt);
    std::tm local{};
#ifdef _WIN32
    const bool known = interruptedAt != 0 && ::localtime_s(&local, &seconds) == 0;
#else
    const bool known = interruptedAt != 0 && ::localtime_r(&seconds, &local) != nullptr;
#endif
    char text[32];
    if (known && std::strftime(text, sizeof text, " at %Y-%m-%d %H:%M:%S", &local) > 0)
        when = text;
    return "the file is damaged: a save of it was cut off" + when +
           " and it holds neither its old nor its new contents; the old contents are kept in " +
           keptCopy;
}

LineFileReadResult readLineFile(const std::string& path)
{
    return readFile(path, nullptr);
}

LineFileReadResult surveyLineFile(const std::string& path, LineFileSurvey& survey)
{
    survey = {};
    return readFile(path, &survey);
}

LineFileReadResult surveyLineStream(std::FILE* stream, LineFileSurvey& survey)
{
    survey = {};
    return readOpenStream(stream, &survey);
}

std::string formatLineFile(const LineTable& table, int count)
{
    std::string out;
    for (int k = 1; k <= count; ++k) {
        out += table.line(k).text();
        out += "/  (" + std::to_string(k) + ")\r\n";
    }
    return out;
}

AtomicWriteResult writeLineFile(const std::string& path, const LineTable& table, int count)
{
    // A line file is something to load again: a device or FIFO named in the
    // save dialog is refused rather than written (a FIFO without a reader
    // would stop the window for good, a disk device would be overwritten).
    return writeFileAtomically(path, formatLineFile(table, count), SpecialFiles::Refuse);
}

} // namespace korvan

namespace korvan {

int desktopErrorNumber(int error)
{
#ifdef __EMSCRIPTEN__
    // The errors that a file's open, read, write or replacement can give,
    // with the numbers of the desktop systems' C libraries.
    struct Number {
        int here;
        int desktop;
    };
    static constexpr Number Numbers[] = {
        {EPERM, 1},    {ENOENT, 2},      {EINTR, 4},   {EIO, 5},        {ENXIO, 6},
        {EBADF, 9},    {EAGAIN, 11},     {ENOMEM, 12}, {EACCES, 13},    {EBUSY, 16},
        {EEXIST, 17},  {EXDEV, 18},      {ENODEV, 19}, {ENOTDIR, 20},   {EISDIR, 21},
        {EINVAL, 22},  {ENFILE, 23},     {EMFILE, 24}, {ETXTBSY, 26},   {EFBIG, 27},
        {ENOSPC, 28},  {ESPIPE, 29},     {EROFS, 30},  {EMLINK, 31},    {ENAMETOOLONG, 36},
        {ENOSYS, 38},  {ENOTEMPTY, 39},  {ELOOP, 40},  {EOVERFLOW, 75}, {ENOTSUP, 95},
        {EDQUOT, 122}, {ETIMEDOUT, 110},
    };
    for (const Number& number : Numbers) {
        if (number.here == error)
            return number.desktop;
    }
#endif
    return error;
}

} // namespace korvan
