// The line file's reader and writer, and the safe writer under it: one set
// of tests for both platforms. What only a POSIX system has (permissions of
// other users, hard and symbolic links, FIFOs, devices, the umask, file size
// limits) is tested there; the Windows branch has cases of its own, run
// under wine.

#include "linefile/FileErrorReason.h"
#include "linefile/LineFile.h"
#include "lines/LineTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
// A real kernel's files (processes, limits, links, mounts, system-call
// filters); the web build runs on a file system in memory or node's.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define KORVAN_POSIX_KERNEL 1
#include "KilledAtCall.h"
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#endif

using namespace korvan;
namespace fs = std::filesystem;

namespace {

// The system's error numbers that the reader and the writer give: errno
// values here, GetLastError's on Windows.
#ifdef _WIN32
constexpr int NotFound = ERROR_FILE_NOT_FOUND;     // 2
constexpr int PathNotFound = ERROR_PATH_NOT_FOUND; // 3
constexpr int Denied = ERROR_ACCESS_DENIED;        // 5
constexpr int IsAFolder = 336;                     // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr int NotSupported = ERROR_NOT_SUPPORTED;  // 50
constexpr int BadName = ERROR_INVALID_NAME;        // 123
#else
constexpr int NotFound = ENOENT;
constexpr int PathNotFound = ENOENT;
[[maybe_unused]] constexpr int Denied = EACCES;
constexpr int IsAFolder = EISDIR;
[[maybe_unused]] constexpr int NotSupported = ENOTSUP;
#endif

using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathOf(const std::string& utf8Name)
{
    return fs::path(std::u8string(utf8Name.begin(), utf8Name.end()));
}

// A folder of the test's own, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate = fs::temp_directory_path() /
                                       ("korvan-linefile-" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                // Ours alone, until a test opens it to others.
                fs::permissions(candidate, fs::perms::owner_all, error);
                m_path = candidate;
                return;
            }
        }
        ADD_FAILURE() << "cannot make a temporary folder";
    }
    ~TempDir()
    {
        std::error_code error;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_path, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return utf8(m_path); }
    std::string filePath(const std::string& name) const { return utf8(m_path / pathOf(name)); }

private:
    fs::path m_path;
};

[[maybe_unused]] std::string readAll(const std::string& path)
{
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in)
        return "<unreadable>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << path;
}

std::string padded(const std::string& text)
{
    std::string line = text.substr(0, 72);
    line.resize(72, ' ');
    return line;
}

// Every entry of the folder, hidden ones too, sorted.
[[maybe_unused]] Names entriesOf(const std::string& dir)
{
    Names names;
    for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(dir)))
        names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int k = 0; k < times; ++k)
        out += text;
    return out;
}

// Readable names for the cases of a table.
template <typename Case> std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace

namespace korvan {

void PrintTo(const FilePlace& place, std::ostream* out)
{
    *out << "line " << place.line << " column " << place.column;
}

void PrintTo(const TextLine& line, std::ostream* out)
{
    *out << testing::PrintToString(line.text());
}

} // namespace korvan

TEST(LineFile, Format)
{
    LineTable table;
    table.setLine(5, TextLine::fromText("Volume"));
    const std::string blank(72, ' ');
    std::string expected;
    for (int k = 1; k <= 4; ++k)
        expected += blank + "/  (" + std::to_string(k) + ")\r\n";
    expected += padded("Volume") + "/  (5)\r\n";
    EXPECT_EQ(formatLineFile(table, 5), expected);
    EXPECT_EQ(formatLineFile(table, 0), "");

    table.setLine(100, TextLine::fromText(std::string(71, ' ') + "$"));
    const std::string all = formatLineFile(table, 100);
    const std::string last = all.substr(all.rfind("\r\n", all.size() - 3) + 2);
    EXPECT_EQ(last, std::string(71, ' ') + "$/  (100)\r\n");
    EXPECT_EQ(last.size() - 2, 80u);
}

struct ReadCase {
    std::string name;
    std::string file;
    Lines lines;
};

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, LinesAsTheEditorLoadsThem)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.filePath("lines.txt");
    writeFile(path, c.file);
    const LineFileReadResult result = readLineFile(path);
    EXPECT_EQ(result.openError, 0);
    EXPECT_EQ(result.readError, 0);
    ASSERT_EQ(result.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_EQ(result.lines[i].text(), padded(c.lines[i])) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    LineFile, Read,
    testing::Values(ReadCase{"emptyFile", "", {}},
                    ReadCase{"crLfLines", "one\r\ntwo\r\n", {"one", "two"}},
                    ReadCase{"crAloneEndsALine", "one\rtwo\r", {"one", "two"}},
                    ReadCase{"lastLineWithoutAnEnd", "one\r\ntwo", {"one", "two"}},
                    ReadCase{"emptyLinesCount", "\r\n\r\nx\r\n", {"", "", "x"}},
                    ReadCase{"lfAloneIsACharacter", "a\nb\nc\n", {"a\nb\nc\n"}},
                    ReadCase{"lfAfterCrLfIsACharacter", "a\r\n\nb", {"a", "\nb"}},
                    ReadCase{"endMarkEndsTheFile", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
                    ReadCase{"endMarkFirst",
                             "\x1A"
                             "one\r\n",
                             {}},
                    ReadCase{"endMarkRightAfterALineEnd", "one\r\n\x1A", {"one"}},
                    ReadCase{"longLineCutSuffixDropped",
                             std::string(500, 'x') + "/  (1)\r\n",
                             {std::string(72, 'x')}},
                    ReadCase{"tagColumnMakesAHexLine",
                             std::string(71, ' ') + "$/  (1)\r\n",
                             {std::string(71, ' ') + "$"}},
                    ReadCase{"highAndControlBytesKept",
                             std::string("\x00\x01\x7F\x80\xE4\xFF", 6) + "\r\n",
                             {std::string("\x00\x01\x7F\x80\xE4\xFF", 6)}}),
    caseName<ReadCase>);

TEST(LineFile, ReadsAtMostHundredLines)
{
    TempDir dir;
    const std::string path = dir.filePath("long.txt");
    std::string file;
    for (int k = 1; k <= 150; ++k)
        file += "line " + std::to_string(k) + "\r\n";
    writeFile(path, file);
    const LineFileReadResult result = readLineFile(path);
    ASSERT_EQ(result.lines.size(), 100u);
    EXPECT_EQ(result.lines.back().text(), padded("line 100"));
}

// A huge file without a single CR is one line: it is cut as it is read,
// never held whole. (Sparse, so it costs no disk.)
TEST(LineFile, GigabyteWithoutLineEnd)
{
    TempDir dir;
    const std::string path = dir.filePath("huge.txt");
    writeFile(path, "start");
    fs::resize_file(pathOf(path), std::uintmax_t(1) << 30);
    const LineFileReadResult result = readLineFile(path);
    EXPECT_EQ(result.readError, 0);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].text(), "start" + std::string(67, '\0'));
}

// The survey notes what a load passes over, and changes nothing the load
// reads.
struct SurveyCase {
    std::string name;
    std::string file;
    bool hasCR;
    std::vector<FilePlace> bareLineFeeds;
    std::optional<FilePlace> endMark;
    std::int64_t linesIgnored;
};

class Survey : public testing::TestWithParam<SurveyCase> {};

TEST_P(Survey, NotesWhatALoadPassesOver)
{
    const SurveyCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.filePath("lines.txt");
    writeFile(path, c.file);
    LineFileSurvey survey;
    const LineFileReadResult surveyed = surveyLineFile(path, survey);
    const LineFileReadResult loaded = readLineFile(path);
    EXPECT_TRUE(surveyed.lines == loaded.lines);
    EXPECT_EQ(survey.hasCR, c.hasCR);
    EXPECT_EQ(survey.bareLineFeeds, c.bareLineFeeds);
    EXPECT_EQ(survey.endMark, c.endMark);
    EXPECT_EQ(survey.linesIgnored, c.linesIgnored);
}

const std::string Hundred = repeated("x\r\n", 100);
// Up to a CR that is the last byte of the first 64 KiB read.
const std::string CrEndsChunk = Hundred + std::string(64 * 1024 - Hundred.size() - 1, 'y') + '\r';

INSTANTIATE_TEST_SUITE_P(
    LineFile, Survey,
    testing::Values(
        SurveyCase{"crLfLines", "one\r\ntwo\r\n", true, {}, {}, 0},
        SurveyCase{"noCrAtAll", "one\ntwo\n", false, {{1, 4}}, {}, 0},
        SurveyCase{"firstBareLfOfEachLine", "a\r\nbc\nd\ne\r\n\nf", true, {{2, 3}, {3, 1}}, {}, 0},
        SurveyCase{
            "bareLfPastColumn72", std::string(80, 'x') + "\nmore\r\n", true, {{1, 81}}, {}, 0},
        SurveyCase{"endMarkWithBytesAfterIt", "one\r\ntw\x1Ao", true, {}, FilePlace{2, 3}, 0},
        SurveyCase{"endMarkAsTheLastByte", "one\r\n\x1A", true, {}, {}, 0},
        SurveyCase{"exactly100Lines", Hundred, true, {}, {}, 0},
        SurveyCase{"linesPastThe100th", Hundred + "\r\nlast", true, {}, {}, 2},
        SurveyCase{"linesPastThe100thUpToAnEndMark",
                   Hundred + "a\r\nb\x1A\r\nc\r\n",
                   true,
                   {},
                   FilePlace{102, 2},
                   2},
        SurveyCase{"emptyLinesPastThe100thEachCrOne", Hundred + "\r\r\n\r\n\n", true, {}, {}, 4},
        SurveyCase{"lfOfACrLfSplitBetweenReads", CrEndsChunk + "\n", true, {}, {}, 1},
        SurveyCase{"lineAfterACrLfSplitBetweenReads", CrEndsChunk + "\nz", true, {}, {}, 2},
        SurveyCase{"endMarkAfterACrLfSplitBetweenReads",
                   CrEndsChunk + "\nzz\x1A!",
                   true,
                   {},
                   FilePlace{102, 3},
                   2}),
    caseName<SurveyCase>);

// A 0x1A at the very end of a read chunk: the survey still finds out
// whether the file goes on after it.
TEST(LineFile, SurveyEndMarkAtChunkEnd)
{
    TempDir dir;
    const std::string path = dir.filePath("lines.txt");
    const std::string head = std::string(64 * 1024 - 1, 'x') + '\x1A';
    for (const std::string tail : {"", "more"}) {
        SCOPED_TRACE("tail '" + tail + "'");
        writeFile(path, head + tail);
        LineFileSurvey survey;
        surveyLineFile(path, survey);
        EXPECT_EQ(survey.endMark.has_value(), !tail.empty());
        if (survey.endMark) {
            EXPECT_EQ(survey.endMark->column, 64LL * 1024);
        }
    }
}

TEST(LineFile, OpenAndReadErrors)
{
    TempDir dir;
    const LineFileReadResult missing = readLineFile(dir.filePath("missing.txt"));
    EXPECT_EQ(missing.openError, NotFound);
    EXPECT_TRUE(missing.lines.empty());

    const LineFileReadResult directory = readLineFile(dir.path());
    EXPECT_EQ(directory.openError, IsAFolder);
    EXPECT_TRUE(directory.lines.empty());
}

TEST(LineFile, SaveThenLoadGivesTheSameLines)
{
    LineTable table;
    std::string all;
    for (int c = 0; c < 256; ++c)
        if (c != 0x0D && c != 0x1A) // the two bytes that structure the file
            all.push_back(static_cast<char>(c));
    for (int n = 1; n <= 3; ++n)
        table.setLine(n, TextLine::fromText(all.substr(static_cast<std::size_t>(n - 1) * 72)));
    table.setLine(7, TextLine::fromText(std::string(71, ' ') + "$"));
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    ASSERT_TRUE(writeLineFile(path, table, 7).ok());
    const LineFileReadResult back = readLineFile(path);
    ASSERT_EQ(back.lines.size(), 7u);
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(back.lines[static_cast<std::size_t>(n - 1)], table.line(n)) << "line " << n;
}

TEST(LineFile, SaveErrorsKeepTheOldFile)
{
    TempDir dir;
    LineTable table;
    table.setLine(1, TextLine::fromText("new"));

    const AtomicWriteResult noDir = writeLineFile(dir.filePath("no/such/dir.txt"), table, 1);
    EXPECT_EQ(noDir.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(noDir.error, PathNotFound);

    const AtomicWriteResult onDir = writeLineFile(dir.path(), table, 1);
    EXPECT_EQ(onDir.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(onDir.error, IsAFolder);

#ifdef KORVAN_POSIX_KERNEL
    // A write that fails half-way (here: the file size limit, as a full
    // disk would) leaves the old file whole and no temporary behind.
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old content\r\n");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const AtomicWriteResult full = writeLineFile(path, table, 5);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full.stage, AtomicWriteResult::Stage::Write);
    EXPECT_EQ(full.error, EFBIG);
    EXPECT_EQ(readAll(path), "old content\r\n");
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});
#endif
}

#ifdef KORVAN_POSIX_KERNEL

namespace {

struct stat statOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

bool isSymLink(const std::string& path)
{
    return S_ISLNK(statOf(path).st_mode);
}

constexpr uid_t Nobody = 65534;

// Lets the unprivileged user into a temporary folder.
void openTo(const std::string& dir, mode_t mode)
{
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
}

// A folder that no one but root may add files to, for as long as it lives.
struct ClosedFolder {
    explicit ClosedFolder(const std::string& dir) : path(dir) { ::chmod(path.c_str(), 0555); }
    ~ClosedFolder() { ::chmod(path.c_str(), 0700); }
    std::string path;
};

// Runs `act` in a child process as the unprivileged user 65534, as
// `setpriv --reuid=65534 --regid=65534 --clear-groups` would: permissions
// bind it as they bind any user, where root passes them all.
AtomicWriteResult asNobody(const std::function<AtomicWriteResult()>& act)
{
    if (::geteuid() != 0)
        return act();
    // A cache folder of the user's own, where a write in place keeps its
    // copy of the old contents.
    const std::string cache = fs::temp_directory_path().string() + "/korvan-linefile-nobody-" +
                              std::to_string(::getpid());
    ::mkdir(cache.c_str(), 0700);
    if (::chown(cache.c_str(), Nobody, Nobody) != 0)
        return {AtomicWriteResult::Stage::Open, -4};
    const struct RemoveCache {
        const std::string& path;
        ~RemoveCache()
        {
            std::error_code error;
            fs::remove_all(path, error);
        }
    } removeCache{cache};
    int fds[2];
    if (::pipe(fds) != 0)
        return {AtomicWriteResult::Stage::Open, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        AtomicWriteResult r{AtomicWriteResult::Stage::Open, -2};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
            ::setresuid(Nobody, Nobody, Nobody) == 0 &&
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1) == 0)
            r = act();
        const int out[3] = {static_cast<int>(r.stage), r.error, r.damaged ? 1 : 0};
        const bool sent = ::write(fds[1], out, sizeof out) == sizeof out;
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    int in[3] = {static_cast<int>(AtomicWriteResult::Stage::Open), -3, 0};
    const bool got = child > 0 && ::read(fds[0], in, sizeof in) == sizeof in;
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return got ? AtomicWriteResult{static_cast<AtomicWriteResult::Stage>(in[0]), in[1], in[2] != 0}
               : AtomicWriteResult{AtomicWriteResult::Stage::Open, -3};
}

} // namespace

// Only a regular file is read. A FIFO nobody writes to is refused at once:
// should the read wait anyway, a writer comes after a while and the read
// returns its line, so the test fails rather than hangs. The device is a
// null device: a read of it would end at once, with no lines.
class ReadRefuses : public testing::TestWithParam<std::string> {};

TEST_P(ReadRefuses, WhatIsNotARegularFile)
{
    const std::string kind = GetParam();
    TempDir dir;
    const std::string fifo = dir.filePath("pipe.txt");
    std::string path = fifo;
    int socketFd = -1;
    if (kind == "fifo" || kind == "link") {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (kind == "link") {
            path = dir.filePath("link.txt");
            ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
        }
    } else if (kind == "socket") {
        path = dir.filePath("socket.txt");
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.data(), path.size());
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    } else {
        path = dir.filePath("null.txt");
        if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
            GTEST_SKIP() << "making a device node needs root";
    }
    std::atomic<bool> done = false;
    std::thread rescuer([&] {
        for (int i = 0; i < 50 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = done ? -1 : ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            (void)!::write(fd, "late\r", 5);
            ::close(fd);
        }
    });
    const LineFileReadResult result = readLineFile(path);
    done = true;
    rescuer.join();
    if (socketFd >= 0)
        ::close(socketFd);
    EXPECT_EQ(result.openError, ENOTSUP);
    EXPECT_EQ(result.readError, 0);
    EXPECT_TRUE(result.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(LineFile, ReadRefuses, testing::Values("fifo", "socket", "device", "link"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

TEST(AtomicFilePosix, SaveReplacesAtomically)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old content\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(path.c_str(), dir.filePath("link.txt").c_str()), 0);

    LineTable table;
    table.setLine(1, TextLine::fromText("new"));
    ASSERT_TRUE(writeLineFile(dir.filePath("link.txt"), table, 1).ok());
    EXPECT_EQ(readAll(path), padded("new") + "/  (1)\r\n");
    EXPECT_TRUE(isSymLink(dir.filePath("link.txt")));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(entriesOf(dir.path()).size(), 2u);
}

TEST(AtomicFilePosix, ReadOnlyFileIsNotReplaced)
{
    TempDir dir;
    openTo(dir.path(), 0777);
    const std::string path = dir.filePath("ro.txt");
    writeFile(path, "keep\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const AtomicWriteResult r = asNobody([&] { return writeFileAtomically(path, "new"); });
    EXPECT_EQ(r.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_EQ(readAll(path), "keep\r\n");
    EXPECT_EQ(entriesOf(dir.path()), Names{"ro.txt"});
}

// A device or FIFO is written as a shell redirect writes it, and stays what
// it was.
TEST(AtomicFilePosix, SpecialFilesAreWrittenDirectly)
{
    TempDir dir;
    openTo(dir.path(), 0755);
    const std::string fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readAll(fifo); });
    const AtomicWriteResult toFifo = writeFileAtomically(fifo, "through the pipe");
    reader.join();
    EXPECT_TRUE(toFifo.ok());
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));

    const std::string device = dir.filePath("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0); // past the umask
    EXPECT_TRUE(writeFileAtomically(device, "discarded").ok());
    EXPECT_TRUE(asNobody([&] { return writeFileAtomically(device, "discarded"); }).ok());
    const struct stat st = statOf(device);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(entriesOf(dir.path()), (Names{"fifo", "null"}));
}

// The line-file save refuses them: a line file is something to load again,
// and a FIFO without a reader would never return.
TEST(AtomicFilePosix, SaveRefusesSpecialFiles)
{
    TempDir dir;
    const std::string fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that never blocks: a save that opened the FIFO anyway would
    // leave bytes in it rather than hang the test.
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    LineTable table;
    table.setLine(1, TextLine::fromText("x"));
    const AtomicWriteResult r = writeLineFile(fifo, table, 1);
    char byte = 0;
    const ssize_t got = ::read(readEnd, &byte, 1);
    ::close(readEnd);
    EXPECT_EQ(r.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(r.error, ENOTSUP);
    EXPECT_EQ(got, ssize_t(0));
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
}

// Hard links, the owner and the group survive a save: the file is written
// in place when a new file could not keep them.
struct OwnershipCase {
    std::string name;
    bool hardLink;
    uid_t owner;
    gid_t group;
    bool writerIsNobody;
    bool sameInode;
};

class LinksOwnerAndGroup : public testing::TestWithParam<OwnershipCase> {};

TEST_P(LinksOwnerAndGroup, Stay)
{
    const OwnershipCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up files of other users needs root";
    TempDir dir;
    openTo(dir.path(), 0777);
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old contents, longer than the new\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    if (c.hardLink) {
        ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    }
    const struct stat before = statOf(path);

    const AtomicWriteResult r = c.writerIsNobody
                                    ? asNobody([&] { return writeFileAtomically(path, "new"); })
                                    : writeFileAtomically(path, "new");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(readAll(path), "new");
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, mode_t(0666));
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode);
    if (c.hardLink) {
        EXPECT_EQ(readAll(dir.filePath("other.txt")), "new");
        EXPECT_EQ(after.st_nlink, nlink_t(2));
    }
    EXPECT_EQ(entriesOf(dir.path()).size(), c.hardLink ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AtomicFilePosix, LinksOwnerAndGroup,
    testing::Values(OwnershipCase{"hardLink", true, 0, 0, false, true},
                    OwnershipCase{"rootSavesAUsersFile", false, Nobody, Nobody, false, true},
                    OwnershipCase{"aUserSavesRootsWritableFile", false, 0, 0, true, true},
                    OwnershipCase{"ownFileGroupTheUserIsNotIn", false, Nobody, 0, true, true},
                    // Root may give the new file any group: the safe
                    // replacement stays.
                    OwnershipCase{"ownFileOtherGroup", false, 0, Nobody, false, false}),
    caseName<OwnershipCase>);

// Any name the file system takes can be saved: the temporary name beside it
// stays short.
struct LongNameCase {
    std::string name;
    std::string fileName;
};

class LongNames : public testing::TestWithParam<LongNameCase> {};

TEST_P(LongNames, AreSaved)
{
    const std::string& name = GetParam().fileName;
    TempDir dir;
    const std::string path = dir.path() + '/' + name;
    EXPECT_TRUE(writeFileAtomically(path, "first").ok());
    EXPECT_TRUE(writeFileAtomically(path, "second").ok());
    EXPECT_EQ(readAll(path), "second");
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u);
    const AtomicWriteResult tooLong = writeFileAtomically(path + "xx", "third");
    EXPECT_EQ(tooLong.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(tooLong.error, ENAMETOOLONG);
}

INSTANTIATE_TEST_SUITE_P(AtomicFilePosix, LongNames,
                         testing::Values(LongNameCase{"bytes255", std::string(251, 'n') + ".txt"},
                                         LongNameCase{"bytes254OfTwoByteCharacters",
                                                      repeated("\xC3\xA4", 125) + ".txt"}),
                         caseName<LongNameCase>);

// A link whose target is missing creates the target and stays a link; a
// target that cannot be made, or a loop, fails at the open.
TEST(AtomicFilePosix, DanglingLinks)
{
    TempDir dir;
    ASSERT_EQ(::symlink("target.txt", dir.filePath("link.txt").c_str()), 0);
    EXPECT_TRUE(writeFileAtomically(dir.filePath("link.txt"), "made").ok());
    EXPECT_TRUE(isSymLink(dir.filePath("link.txt")));
    EXPECT_EQ(readAll(dir.filePath("target.txt")), "made");

    ASSERT_EQ(::symlink("missing/target.txt", dir.filePath("nowhere.txt").c_str()), 0);
    const AtomicWriteResult nowhere = writeFileAtomically(dir.filePath("nowhere.txt"), "lost");
    EXPECT_EQ(nowhere.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(nowhere.error, ENOENT);

    ASSERT_EQ(::symlink("b", dir.filePath("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.filePath("b").c_str()), 0);
    const AtomicWriteResult loop = writeFileAtomically(dir.filePath("a"), "lost");
    EXPECT_EQ(loop.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(loop.error, ELOOP);
    EXPECT_EQ(entriesOf(dir.path()), (Names{"a", "b", "link.txt", "nowhere.txt", "target.txt"}));
}

// Two writers at once on a file written in place: each write is whole, so
// the file always holds one of the two contents, never the head of one and
// the length of the other.
TEST(AtomicFilePosix, WritersInPlaceTakeTurns)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old\r\n");
    ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    const std::string shortText(96, 's');
    const std::string longText(1020, 'L');
    for (int round = 0; round < 300; ++round) {
        std::atomic<int> ready = 0;
        AtomicWriteResult results[2];
        const auto writer = [&](int k, const std::string& text) {
            ++ready;
            while (ready < 2) {
            }
            results[k] = writeFileAtomically(path, text);
        };
        std::thread a(writer, 0, std::cref(shortText));
        std::thread b(writer, 1, std::cref(longText));
        a.join();
        b.join();
        ASSERT_TRUE(results[0].ok() && results[1].ok()) << "round " << round;
        const std::string now = readAll(path);
        ASSERT_TRUE(now == shortText || now == longText)
            << "round " << round << ": " << now.size() << " bytes, starting '" << now.substr(0, 8)
            << "'";
    }
}

// A full disk: a file of our own is replaced or left whole; a file written
// in place keeps its old contents when the new ones need more room than
// there is, and takes shorter ones. On a small tmpfs of the test's own.
struct FullDiskCase {
    std::string name;
    bool hardLink;
    int newLines;
    bool fits;
};

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, LosesNothing)
{
    const FullDiskCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    TempDir dir;
    const std::string mountPoint = dir.path();
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") !=
        0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    const struct Unmount {
        const std::string& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const auto lines = [](int count) {
        LineTable table;
        for (int k = 1; k <= count; ++k)
            table.setLine(k, TextLine::fromText("line " + std::to_string(k)));
        return formatLineFile(table, count);
    };
    const std::string path = dir.filePath("set.txt");
    const std::string old = lines(50);
    writeFile(path, old);
    if (c.hardLink) {
        ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    }
    // Fill what is left, to the last byte.
    {
        const int fd = ::open(dir.filePath("filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }

    const std::string fresh = lines(c.newLines);
    const AtomicWriteResult r = writeFileAtomically(path, fresh);
    if (c.fits) {
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(readAll(path), fresh);
    } else {
        EXPECT_EQ(r.stage, AtomicWriteResult::Stage::Write);
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_FALSE(r.damaged);
        EXPECT_EQ(readAll(path), old);
    }
    EXPECT_EQ(entriesOf(dir.path()).size(), c.hardLink ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(AtomicFilePosix, FullDisk,
                         testing::Values(FullDiskCase{"inPlaceLonger", true, 100, false},
                                         FullDiskCase{"inPlaceShorter", true, 10, true},
                                         FullDiskCase{"replacedLonger", false, 100, false}),
                         caseName<FullDiskCase>);

// The name is written as it was looked at: a symbolic link put in place of a
// file written in place is not followed by that write. The victim's own
// inode stays as it was, since any write through the link replaces it
// rather than writing into it.
TEST(AtomicFilePosix, LinkSwappedInIsNotFollowed)
{
    TempDir dir;
    const std::string name = dir.filePath("set.txt");
    const std::string other = dir.filePath("other.txt");
    const std::string victim = dir.filePath("victim.txt");
    const std::string spare = dir.filePath("spare");
    writeFile(victim, "victim\r\n");
    const int victimFd = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(victimFd, 0);
    writeFile(other, "old\r\n");
    ASSERT_EQ(::link(other.c_str(), name.c_str()), 0);

    std::atomic<bool> done = false;
    std::thread swapper([&] {
        while (!done) {
            ::unlink(spare.c_str());
            if (::symlink(victim.c_str(), spare.c_str()) == 0)
                ::rename(spare.c_str(), name.c_str());
            if (::link(other.c_str(), spare.c_str()) == 0)
                ::rename(spare.c_str(), name.c_str());
        }
    });
    int written = 0;
    std::vector<int> unexpected; // errors other than "it kept changing"
    for (int i = 0; i < 800; ++i) {
        const AtomicWriteResult r = writeFileAtomically(name, "new");
        if (r.ok())
            ++written;
        else if (r.error != EAGAIN)
            unexpected.push_back(r.error);
    }
    done = true;
    swapper.join();
    char head[16] = {};
    const ssize_t n = ::pread(victimFd, head, sizeof head, 0);
    ::close(victimFd);
    EXPECT_EQ(std::string(head, n > 0 ? std::size_t(n) : 0), "victim\r\n");
    EXPECT_EQ(unexpected, std::vector<int>{});
    EXPECT_GT(written, 0);
}

// A path of 4,095 bytes, the longest the system takes, with a short name at
// its end: the temporary name beside it would be longer.
TEST(AtomicFilePosix, LongestPath)
{
    TempDir dir;
    std::string folder = dir.path();
    const std::string name = "set.txt";
    constexpr std::size_t Longest = PATH_MAX - 1;
    while (folder.size() + 1 + 255 + 1 + name.size() < Longest) {
        folder += '/' + std::string(255, 'd');
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    folder += '/' + std::string(Longest - folder.size() - 2 - name.size(), 'e');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + '/' + name;
    ASSERT_EQ(path.size(), Longest);

    EXPECT_TRUE(writeFileAtomically(path, "first").ok());
    EXPECT_TRUE(writeFileAtomically(path, "second").ok());
    EXPECT_EQ(readAll(path), "second");
    EXPECT_EQ(entriesOf(folder), Names{"set.txt"});
}

// Making a file leaves the process umask alone (other threads make files
// meanwhile) and still obeys it. In a child process in which the umask call
// is fatal.
TEST(AtomicFilePosix, UmaskIsNeverChanged)
{
#if defined(__x86_64__)
    constexpr std::uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
    GTEST_SKIP() << "no seccomp filter for this architecture";
    constexpr std::uint32_t Arch = 0;
#endif
    TempDir dir;
    const std::string fresh = dir.filePath("new.txt");
    const std::string kept = dir.filePath("kept.txt");
    writeFile(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(027);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(3);
        const bool ok =
            writeFileAtomically(fresh, "new").ok() && writeFileAtomically(kept, "replaced").ok();
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(statOf(fresh).st_mode & 07777, mode_t(0640));
    EXPECT_EQ(statOf(kept).st_mode & 07777, mode_t(0604));
    EXPECT_EQ(readAll(kept), "replaced");
}

// In a folder where no temporary file can be made, a writable file is
// written in place; a failure there is still a failure, and a new file
// cannot be made at all.
TEST(AtomicFilePosix, FolderWithoutRoomForATemporaryFile)
{
    TempDir dir;
    const ClosedFolder closed(dir.path());
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old contents\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    EXPECT_TRUE(asNobody([&] { return writeFileAtomically(path, "new"); }).ok());
    EXPECT_EQ(readAll(path), "new");

    // Room for the three old bytes (and their kept copy and its record),
    // not for the new.
    const AtomicWriteResult full = asNobody([&] {
        struct rlimit small {
            1024, 1024
        };
        std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        return writeFileAtomically(path, std::string(2000, 'L'));
    });
    EXPECT_EQ(full.stage, AtomicWriteResult::Stage::Write);
    EXPECT_EQ(full.error, EFBIG);
    // The bytes that the limit let through are put back.
    EXPECT_FALSE(full.damaged);
    EXPECT_EQ(readAll(path), "new");

    const AtomicWriteResult fresh =
        asNobody([&] { return writeFileAtomically(dir.filePath("new.txt"), "x"); });
    EXPECT_EQ(fresh.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(fresh.error, EACCES);
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});
}

namespace {

// A process of the test's own that runs `act` under ptrace, counting its
// system calls from its start: it is killed at the entry of call `killAt`
// (0: never), and the `failNth` call of number `failNr` returns -`failErrno`
// without being made. x86-64 only.
struct TracedRun {
    bool finished = false; // ran to its end rather than being killed
    int exitCode = -1;
    int calls = 0;       // system calls entered
    long lastCall = -1;  // the number of the last one entered
    bool failed = false; // the call to fail was reached
};

struct TracePlan {
    int killAt = 0;
    long failNr = -1;
    int failNth = 0;
    int failErrno = 0;
    // When set, only calls whose first argument is a descriptor of this
    // file count towards failNth.
    std::string failPath = {};
    // Run by the tracer each time a call numbered hookAfterNr is done,
    // before the child goes on, until it says it is done.
    long hookAfterNr = -1;
    std::function<bool()> hookAfter = {};
    // When not 0, only calls whose third argument has all these bits set
    // count (the flags of openat); with failEvery, every such call fails.
    unsigned long failArg3Bits = 0;
    bool failEvery = false;
    // Killed at the entry of the first call numbered killAtNr.
    long killAtNr = -1;
};

#if defined(__x86_64__)
#include <sys/ptrace.h>
#include <sys/user.h>

// The exit status of a child that may not be traced.
constexpr int NotTraceable = 100;

TracedRun runTraced(const std::function<int()>& act, const TracePlan& plan)
{
    TracedRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(NotTraceable);
        ::raise(SIGSTOP);
        ::_exit(act());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return run;
    if (!WIFSTOPPED(status)) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool inCall = false;
    bool failing = false;
    bool hooked = false;
    int seen = 0;
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(long(signal)));
        signal = 0;
        if (::waitpid(child, &status, 0) != child)
            return run;
        if (WIFEXITED(status)) {
            run.finished = true;
            run.exitCode = WEXITSTATUS(status);
            return run;
        }
        if (WIFSIGNALED(status))
            return run;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        user_regs_struct regs{};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
        inCall = !inCall;
        if (!inCall && long(regs.orig_rax) == plan.hookAfterNr && !hooked && plan.hookAfter) {
            hooked = plan.hookAfter();
        }
        if (inCall) {
            ++run.calls;
            run.lastCall = long(regs.orig_rax);
            if (run.calls == plan.killAt || long(regs.orig_rax) == plan.killAtNr) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return run;
            }
            const auto isFailPath = [&] {
                if (plan.failPath.empty())
                    return true;
                const std::string fd = "/proc/" + std::to_string(child) + "/fd/" +
                                       std::to_string(static_cast<int>(regs.rdi));
                struct stat a {};
                struct stat b {};
                return ::stat(fd.c_str(), &a) == 0 && ::stat(plan.failPath.c_str(), &b) == 0 &&
                       a.st_dev == b.st_dev && a.st_ino == b.st_ino;
            };
            const bool bitsMatch =
                plan.failArg3Bits == 0 || (regs.rdx & plan.failArg3Bits) == plan.failArg3Bits;
            if (long(regs.orig_rax) == plan.failNr && bitsMatch && isFailPath() &&
                (++seen == plan.failNth || plan.failEvery)) {
                failing = run.failed = true;
                regs.orig_rax = static_cast<unsigned long long>(-1); // made by no one
                ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
            }
        } else if (failing) {
            failing = false;
            regs.rax = static_cast<unsigned long long>(-plan.failErrno);
            ::ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        }
    }
}
#define KORVAN_CAN_TRACE 1
#endif

std::string numberedLines(int count, const std::string& word)
{
    LineTable table;
    for (int k = 1; k <= count; ++k)
        table.setLine(k, TextLine::fromText(word + " " + std::to_string(k)));
    return formatLineFile(table, count);
}

void clearFolder(const std::string& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
}

// Sets an environment variable (or unsets it, for nullptr) for as long as
// it lives; children started meanwhile inherit it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* was = std::getenv(name))
            m_was = was;
        m_had = std::getenv(name) != nullptr;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name, m_was.c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_was;
    bool m_had = false;
};

} // namespace

#ifdef KORVAN_CAN_TRACE

// A write killed at each of its system calls in turn leaves the old
// contents, the new ones, or a file that the reader reports as damaged while
// the old contents stay whole in the kept copy. In place (a file with a
// second link) and through the rename; the rename path, whose temporary
// file has no name until it is whole, leaves a temporary file at most at
// one point (between naming it and renaming it).
struct KillCase {
    std::string name;
    bool hardLink;
};

class KilledWrite : public testing::TestWithParam<KillCase> {};

TEST_P(KilledWrite, LeavesOldNewOrAReportedMix)
{
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    const std::string old = numberedLines(65, "old"); // 5,200 bytes
    const std::string fresh = numberedLines(2, "new");
    const std::string copies = keptCopiesFolder();
    ASSERT_FALSE(copies.empty());
    Names expected{"set.txt"};
    if (c.hardLink)
        expected.insert(expected.begin(), "other.txt");

    // The writer's once-per-process work (seeding its random names, looking
    // for /proc) done here first, so that every child makes the same calls.
    {
        TempDir scratch;
        const std::string primed = scratch.filePath("primed.txt");
        ASSERT_TRUE(writeFileAtomically(primed, "x").ok());
        ASSERT_EQ(::link(primed.c_str(), scratch.filePath("link.txt").c_str()), 0);
        ASSERT_TRUE(writeFileAtomically(primed, "y").ok());
    }
    int points = 0, leftOld = 0, leftNew = 0, reported = 0, leftTemporary = 0;
    std::string trail; // per point: the call killed at, and O(ld), N(ew), M(ix), +T(emporary)
    for (int n = 1;; ++n) {
        clearFolder(copies);
        writeFile(path, old);
        if (c.hardLink && n == 1) {
            ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
        }
        const TracedRun run =
            runTraced([&] { return writeFileAtomically(path, fresh).ok() ? 0 : 1; }, {.killAt = n});
        if (run.calls == 0 && run.exitCode == NotTraceable)
            GTEST_SKIP() << "a process may not be traced here";
        ASSERT_GT(run.calls, 0);
        if (run.finished) {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(readAll(path), fresh);
            break;
        }
        ++points;
        const std::string now = readAll(path);
        const LineFileReadResult read = readLineFile(path);
        trail += ' ';
        trail += std::to_string(run.lastCall);
        trail += now == old ? 'O' : now == fresh ? 'N' : 'M';
        if (now == old || now == fresh) {
            ++(now == old ? leftOld : leftNew);
            EXPECT_EQ(read.damagedKeptCopy, "") << "killed at call " << n;
            // What the killed write kept is stale, and the load removed it.
            std::error_code missing;
            if (fs::exists(pathOf(copies), missing)) {
                EXPECT_EQ(entriesOf(copies), Names{}) << "killed at call " << n;
            }
        } else {
            ++reported;
            ASSERT_NE(read.damagedKeptCopy, "")
                << "killed at call " << n << ": an unreported mix of " << now.size() << " bytes";
            EXPECT_EQ(readAll(read.damagedKeptCopy), old) << "killed at call " << n;
            // A later save that finishes makes the file whole again; the
            // copy of what it replaced goes with it.
            const Names before = entriesOf(dir.path());
            EXPECT_TRUE(writeFileAtomically(path, fresh).ok());
            EXPECT_EQ(readLineFile(path).damagedKeptCopy, "") << "killed at call " << n;
            EXPECT_EQ(entriesOf(copies), Names{}) << "killed at call " << n;
            writeFile(path, now);
            EXPECT_EQ(entriesOf(dir.path()), before);
        }
        Names entries = entriesOf(dir.path());
        if (entries != expected) {
            ++leftTemporary;
            trail += "+T";
            EXPECT_EQ(entries.size(), expected.size() + 1)
                << "killed at call " << n << ": " << testing::PrintToString(entries);
            for (const std::string& entry : entries)
                if (std::find(expected.begin(), expected.end(), entry) == expected.end())
                    fs::remove(pathOf(dir.filePath(entry)));
        }
    }
    std::cout << "[ killed   ] " << c.name << ": " << points << " points; old left at " << leftOld
              << ", new at " << leftNew << ", a reported mix at " << reported
              << ", a temporary file at " << leftTemporary << "\n[ killed   ] at calls:" << trail
              << "\n";
    EXPECT_GT(points, 5);
    EXPECT_LE(leftTemporary, 1);
    clearFolder(copies);
}

INSTANTIATE_TEST_SUITE_P(AtomicFilePosix, KilledWrite,
                         testing::Values(KillCase{"inPlace", true}, KillCase{"renamed", false}),
                         caseName<KillCase>);

// A write in place whose k-th fsync fails fails, and every old byte is
// back: also those past the new, shorter contents. A failure while the old
// contents are kept (the copy's, its record's, the folder's) moves the
// copy to the next folder, and the write goes on.
TEST(AtomicFilePosix, FailedWriteInPlacePutsBackEveryOldByte)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    const std::string old = numberedLines(65, "old");
    ASSERT_GT(old.size(), 5000u);
    writeFile(path, old);
    ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    // The folders a copy moves to, of the test's own.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const ScopedEnv temp("TMPDIR", dir.path());
    int failures = 0;
    for (int k = 1;; ++k) {
        writeFile(path, old);
        const TracedRun run = runTraced(
            [&] {
                const AtomicWriteResult r = writeFileAtomically(path, std::string(96, 'T'));
                return r.ok() ? 0 : r.damaged ? 2 : r.error == EIO ? 1 : 3;
            },
            {.failNr = SYS_fsync, .failNth = k, .failErrno = EIO});
        if (run.calls == 0 && run.exitCode == NotTraceable)
            GTEST_SKIP() << "a process may not be traced here";
        ASSERT_GT(run.calls, 0);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(readLineFile(path).damagedKeptCopy, "") << "fsync " << k;
        if (!run.failed)
            break;
        if (run.exitCode == 0) {
            EXPECT_EQ(readAll(path), std::string(96, 'T')) << "fsync " << k;
            continue;
        }
        ++failures;
        EXPECT_EQ(run.exitCode, 1) << "fsync " << k;
        EXPECT_EQ(readAll(path), old) << "fsync " << k;
    }
    // The file's own fsync, in each folder the copy may go to.
    EXPECT_GE(failures, 1);
    EXPECT_EQ(entriesOf(keptCopiesFolder()), Names{});
}

#endif

// Another program holding the file's lock makes a write in place wait a
// few seconds at most, then fail without writing, saying why. In a child
// process with an alarm, so that a wait without end fails the test.
TEST(AtomicFilePosix, LockHeldByAnotherProgram)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old\r\n");
    ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        const AtomicWriteResult r = writeFileAtomically(path, "new");
        const std::string said = describeWriteFailure(r);
        const int out[2] = {static_cast<int>(r.stage), static_cast<int>(r.reason)};
        const bool sent = ::write(fds[1], out, sizeof out) == sizeof out &&
                          ::write(fds[1], said.data(), said.size()) == ssize_t(said.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(holder);
    ASSERT_TRUE(WIFEXITED(status)) << "the write waited without end";
    int got[2] = {};
    ASSERT_EQ(::read(fds[0], got, sizeof got), ssize_t(sizeof got));
    char said[200] = {};
    const ssize_t n = ::read(fds[0], said, sizeof said - 1);
    ::close(fds[0]);
    EXPECT_EQ(got[0], int(AtomicWriteResult::Stage::Open));
    EXPECT_EQ(got[1], int(AtomicWriteResult::Reason::LockedByAnother));
    EXPECT_EQ(std::string(said, n > 0 ? std::size_t(n) : 0),
              "another program holds the file locked");
    EXPECT_EQ(readAll(path), "old\r\n");
}

// A file's access control list and user attributes stay when it is saved
// through a replacement, and a folder's default list does not reach a file
// that had none. The other user named in the list can still write it.
struct AclCase {
    std::string name;
    std::string fileAcl;    // setfacl -m on the file; empty for none
    std::string defaultAcl; // setfacl -d -m on the folder; empty for none
};

class AccessControl : public testing::TestWithParam<AclCase> {};

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char chunk[512];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
            out.append(chunk, n);
        if (::pclose(p) != 0)
            return "<failed: " + command + ">";
    }
    return out;
}

TEST_P(AccessControl, StaysAcrossASave)
{
    const AclCase& c = GetParam();
    if (std::system("command -v setfacl >/dev/null && command -v getfattr >/dev/null") != 0)
        GTEST_SKIP() << "setfacl and getfattr are not installed";
    TempDir dir;
    openTo(dir.path(), 0755);
    const std::string path = dir.filePath("set.txt");
    if (!c.defaultAcl.empty() &&
        std::system(("setfacl -d -m " + c.defaultAcl + " '" + dir.path() + "'").c_str()) != 0)
        GTEST_SKIP() << "no access control lists on this file system";
    writeFile(path, "old\r\n");
    ASSERT_EQ(std::system(("setfacl -b '" + path + "'").c_str()), 0);
    if (!c.fileAcl.empty()) {
        ASSERT_EQ(std::system(("setfacl -m " + c.fileAcl + " '" + path + "'").c_str()), 0);
    }
    if (std::system(("setfattr -n user.origin -v korvan '" + path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    const std::string acl = commandOutput("getfacl -cp '" + path + "'");
    const std::string attributes = commandOutput("getfattr --absolute-names -d '" + path + "'");
    const mode_t mode = statOf(path).st_mode;

    ASSERT_TRUE(writeFileAtomically(path, "new\r\n").ok());
    EXPECT_EQ(readAll(path), "new\r\n");
    EXPECT_EQ(commandOutput("getfacl -cp '" + path + "'"), acl);
    EXPECT_EQ(commandOutput("getfattr --absolute-names -d '" + path + "'"), attributes);
    EXPECT_EQ(statOf(path).st_mode, mode);
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});
    if (c.fileAcl.find("u:65534:rw") != std::string::npos && ::geteuid() == 0) {
        // The user whom the list lets write still can.
        EXPECT_TRUE(asNobody([&] { return writeFileAtomically(path, "by nobody\r\n"); }).ok());
        EXPECT_EQ(readAll(path), "by nobody\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(AtomicFilePosix, AccessControl,
                         testing::Values(AclCase{"otherUserMayWrite", "u:65534:rw,g::r,m::rw", ""},
                                         AclCase{"noListInAFolderWithADefault", "", "u:65534:rwx"},
                                         AclCase{"ownListInAFolderWithADefault",
                                                 "u:65534:r,g::r,m::r", "g::rwx"}),
                         caseName<AclCase>);

// ---------------------------------------------------------------------------
// The kept copies of writes in place, as writers killed part-way leave
// them, on real file systems and with a second user.

namespace {

// A small ext4 file system of the test's own on a loop device, where an
// inode number that is freed is given to the next new file, as on a user's
// disk. Not mounted (and why()) where the machine does not let us.
class Ext4Image {
public:
    Ext4Image()
    {
        if (::geteuid() != 0) {
            m_why = "mounting a file system image needs root";
            return;
        }
        const std::string image = m_dir.filePath("image.ext4");
        m_mount = m_dir.filePath("mnt");
        ::mkdir(m_mount.c_str(), 0700);
        if (std::system(("mkfs.ext4 -q -F -N 128 '" + image + "' 16M >/dev/null 2>&1").c_str()) !=
            0) {
            m_why = "mkfs.ext4 cannot make an image here";
            return;
        }
        if (std::system(
                ("mount -o loop '" + image + "' '" + m_mount + "' >/dev/null 2>&1").c_str()) != 0) {
            m_why = "this machine cannot loop-mount an ext4 image (no loop device?)";
            return;
        }
        m_mounted = true;
        ::chmod(m_mount.c_str(), 0700);
    }
    ~Ext4Image()
    {
        if (m_mounted)
            ::umount2(m_mount.c_str(), MNT_DETACH);
    }
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    std::string path(const std::string& name) const { return m_mount + "/" + name; }

private:
    TempDir m_dir;
    std::string m_mount;
    std::string m_why;
    bool m_mounted = false;
};

// A folder to write the files of a test in: on an ext4 image where one can
// be mounted, else in a temporary folder.
class TestFolder {
public:
    std::string path(const std::string& name) const
    {
        return m_image.mounted() ? m_image.path(name) : m_dir.filePath(name);
    }
    bool onExt4() const { return m_image.mounted(); }

private:
    Ext4Image m_image;
    TempDir m_dir;
};

// Writes `bytes` in place over `path` in a child that is killed as it
// enters ftruncate: after the new bytes, before the file is cut to their
// length. The file needs a second link and must be longer than `bytes`.
bool killedAfterNewBytes(const std::string& path, const std::string& bytes)
{
    const int status =
        korvan::test::killedAtCall(SYS_ftruncate, [&] { writeFileAtomically(path, bytes); });
    return korvan::test::wasKilledAtCall(status);
}

// The kept copies in `folder` (their records left out).
Names copiesIn(const std::string& folder)
{
    Names copies;
    std::error_code error;
    if (!fs::is_directory(pathOf(folder), error))
        return copies;
    for (const std::string& name : entriesOf(folder))
        if (!name.ends_with(".rec"))
            copies.push_back(name);
    return copies;
}

// Sets the modification time of `path` to `seconds` ago.
void age(const std::string& path, std::int64_t seconds)
{
    const timespec times[2] = {{std::time(nullptr) - seconds, 0},
                               {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

const std::string OldSet = numberedLines(65, "old"); // 5,200 bytes, two blocks and a part

} // namespace

// A file whose write in place was killed after its new bytes is reported,
// naming the copy of its old contents; once it is deleted, a new file that
// gets its inode number is not, whatever it holds (even the very bytes the
// damaged file held), and the copy that named another file goes.
struct ReuseCase {
    std::string name;
    bool sameBytes;
};

class InodeReuse : public testing::TestWithParam<ReuseCase> {};

TEST_P(InodeReuse, ANewFileWithTheOldNumberIsNotDamaged)
{
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    Ext4Image image;
    if (!image.mounted())
        GTEST_SKIP() << image.why();
    const ScopedEnv cache("XDG_CACHE_HOME", image.path("cache"));
    const std::string copies = image.path("cache/korvan/kept-copies");
    const std::string path = image.path("x.bin");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), image.path("a.txt").c_str()), 0);
    ASSERT_TRUE(killedAfterNewBytes(path, numberedLines(2, "new")));
    const std::string mixed = readAll(path);
    const LineFileReadResult damaged = readLineFile(path);
    ASSERT_NE(damaged.damagedKeptCopy, "");
    EXPECT_EQ(readAll(damaged.damagedKeptCopy), OldSet);

    const ino_t inode = statOf(path).st_ino;
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::unlink(image.path("a.txt").c_str()), 0);
    std::string reused;
    for (int k = 0; k < 40 && reused.empty(); ++k) {
        const std::string made = image.path("new" + std::to_string(k) + ".txt");
        writeFile(made, GetParam().sameBytes ? mixed : numberedLines(30, "other"));
        if (statOf(made).st_ino == inode)
            reused = made;
    }
    ASSERT_NE(reused, "") << "no new file got inode " << inode;
    const LineFileReadResult read = readLineFile(reused);
    EXPECT_EQ(read.damagedKeptCopy, "");
    EXPECT_EQ(read.lines.size(), GetParam().sameBytes ? 65u : 30u);
    EXPECT_EQ(entriesOf(copies), Names{});
}

INSTANTIATE_TEST_SUITE_P(KeptCopy, InodeReuse,
                         testing::Values(ReuseCase{"otherContents", false},
                                         ReuseCase{"theDamagedFilesBytes", true}),
                         caseName<ReuseCase>);

// After a cut-off write, good contents put back in place (as cp writes
// them) make the file read as it is again, and its copy goes.
struct RestoreCase {
    std::string name;
    std::string contents;
};

class RestoredInPlace : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoredInPlace, IsNotDamaged)
{
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    TestFolder folder;
    const ScopedEnv cache("XDG_CACHE_HOME", folder.path("cache"));
    const std::string copies = folder.path("cache/korvan/kept-copies");
    const std::string path = folder.path("d.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), folder.path("d-link.txt").c_str()), 0);
    ASSERT_TRUE(killedAfterNewBytes(path, numberedLines(2, "new")));
    ASSERT_NE(readLineFile(path).damagedKeptCopy, "");
    const ino_t inode = statOf(path).st_ino;

    writeFile(path, GetParam().contents);
    ASSERT_EQ(statOf(path).st_ino, inode) << "written in place";
    EXPECT_EQ(readLineFile(path).damagedKeptCopy, "");
    EXPECT_EQ(entriesOf(copies), Names{});
}

INSTANTIATE_TEST_SUITE_P(KeptCopy, RestoredInPlace,
                         testing::Values(RestoreCase{"theOldContents", OldSet},
                                         RestoreCase{"anOlderBackup", numberedLines(40, "backup")},
                                         RestoreCase{"theNewContents", numberedLines(2, "new")},
                                         // The old contents with one line changed: a block of each.
                                         RestoreCase{"anEditedCopy", OldSet.substr(0, 4200) +
                                                                         "edited" +
                                                                         OldSet.substr(4206)}),
                         caseName<RestoreCase>);

// Six writes of one file killed one after another leave its old contents
// findable: the copy named is the one from before the first, and the
// copies of the mixes between go.
TEST(KeptCopy, ManyInterruptionsNameTheFirstOldContents)
{
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    TestFolder folder;
    const ScopedEnv cache("XDG_CACHE_HOME", folder.path("cache"));
    const std::string copies = folder.path("cache/korvan/kept-copies");
    const std::string path = folder.path("d.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), folder.path("d-link.txt").c_str()), 0);
    std::string before = OldSet;
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(killedAfterNewBytes(path, numberedLines(k * 3, "try " + std::to_string(k))));
        ASSERT_NE(readAll(path), before) << "write " << k;
        before = readAll(path);
        const LineFileReadResult read = readLineFile(path);
        ASSERT_NE(read.damagedKeptCopy, "") << "write " << k;
        EXPECT_EQ(readAll(read.damagedKeptCopy), OldSet) << "write " << k;
        // The first copy, and the one of the last write that proves the
        // file is still damaged.
        EXPECT_LE(copiesIn(copies).size(), 2u) << "write " << k;
    }
    ASSERT_TRUE(writeFileAtomically(path, "whole\r\n").ok());
    EXPECT_EQ(readLineFile(path).damagedKeptCopy, "");
    EXPECT_EQ(entriesOf(copies), Names{});
}

// A later save, of any file, removes what is stale: what unfinished copies
// left (once no writer can still be at them), copies of files that now
// hold good contents, copies older than four weeks. A copy that still
// tells of a damaged file stays.
TEST(KeptCopy, ALaterSaveCleansWhatIsStale)
{
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    TestFolder folder;
    const ScopedEnv cache("XDG_CACHE_HOME", folder.path("cache"));
    const std::string copies = folder.path("cache/korvan/kept-copies");
    const auto damage = [&](const std::string& name) {
        const std::string path = folder.path(name);
        writeFile(path, OldSet);
        EXPECT_EQ(::link(path.c_str(), folder.path(name + ".link").c_str()), 0);
        const Names before = copiesIn(copies);
        EXPECT_TRUE(killedAfterNewBytes(path, numberedLines(2, "new")));
        Names after = copiesIn(copies);
        std::erase_if(after, [&](const std::string& copy) {
            return std::find(before.begin(), before.end(), copy) != before.end();
        });
        EXPECT_EQ(after.size(), 1u) << name;
        return after.empty() ? std::string() : after[0];
    };
    const std::string damaged = damage("damaged.txt");
    const std::string restored = damage("restored.txt");
    writeFile(folder.path("restored.txt"), numberedLines(10, "backup"));
    const std::string old = damage("old.txt");
    age(copies + "/" + old + ".rec", 29 * 24 * 3600);
    ASSERT_EQ(::unlink(folder.path("old.txt").c_str()), 0);
    ASSERT_EQ(::unlink(folder.path("old.txt.link").c_str()), 0);
    // What a writer killed while copying leaves, long ago and just now.
    writeFile(copies + "/.copy.Ab3xYz", "part of a copy");
    age(copies + "/.copy.Ab3xYz", 3600);
    writeFile(copies + "/.copy.Fresh1", "a copy being made");
    writeFile(copies + "/1-2-.gone.txt.Qw3rTy", "a copy without its record");
    age(copies + "/1-2-.gone.txt.Qw3rTy", 3600);

    ASSERT_TRUE(writeFileAtomically(folder.path("other.txt"), "saved\r\n").ok());
    EXPECT_EQ(entriesOf(copies), (Names{".copy.Fresh1", damaged, damaged + ".rec"}));
    EXPECT_EQ(readLineFile(folder.path("damaged.txt")).damagedKeptCopy, copies + "/" + damaged);
}

#ifdef KORVAN_CAN_TRACE

// On a cache folder without unnamed files (O_TMPFILE), a writer killed
// while it copies leaves its unfinished copy under a temporary name. A later
// save leaves it while a writer may still be at it, and removes it once it
// is older than that.
TEST(KeptCopy, UnfinishedCopyWithoutUnnamedFilesGoes)
{
    TestFolder folder;
    const ScopedEnv cache("XDG_CACHE_HOME", folder.path("cache"));
    const std::string copies = folder.path("cache/korvan/kept-copies");
    const std::string path = folder.path("set.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), folder.path("other.txt").c_str()), 0);
    const TracedRun run =
        runTraced([&] { return writeFileAtomically(path, numberedLines(2, "new")).ok() ? 0 : 1; },
                  {.failNr = SYS_openat,
                   .failErrno = EOPNOTSUPP,
                   .failArg3Bits = unsigned(O_TMPFILE),
                   .failEvery = true,
                   .killAtNr = SYS_fsync});
    if (run.calls == 0 && run.exitCode == NotTraceable)
        GTEST_SKIP() << "a process may not be traced here";
    ASSERT_FALSE(run.finished);
    ASSERT_TRUE(run.failed);
    const Names left = entriesOf(copies);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left[0].rfind(".copy.", 0), 0u) << left[0];
    EXPECT_EQ(readAll(copies + "/" + left[0]), OldSet);
    EXPECT_EQ(readAll(path), OldSet);
    EXPECT_EQ(readLineFile(path).damagedKeptCopy, "");

    ASSERT_TRUE(writeFileAtomically(folder.path("a.txt"), "saved\r\n").ok());
    EXPECT_EQ(entriesOf(copies), left);
    age(copies + "/" + left[0], 120);
    ASSERT_TRUE(writeFileAtomically(folder.path("a.txt"), "saved again\r\n").ok());
    EXPECT_EQ(entriesOf(copies), Names{});
}

#endif

// Where the file system cannot give a new file the old one's mode (a FUSE
// driver without chmod, one that forbids it), the file is written in place,
// as where its group cannot be given: the save succeeds, and the mode stays.
class ModeNotGiven : public testing::TestWithParam<int> {};

TEST_P(ModeNotGiven, FileIsWrittenInPlace)
{
#ifndef KORVAN_CAN_TRACE
    GTEST_SKIP() << "no tracer for this architecture";
#else
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const ino_t inode = statOf(path).st_ino;
    const TracedRun run = runTraced(
        [&] {
            const AtomicWriteResult r = writeFileAtomically(path, "new\r\n");
            return r.ok() ? 0 : r.error == GetParam() ? 1 : 2;
        },
        {.failNr = SYS_fchmod, .failNth = 1, .failErrno = GetParam()});
    if (run.calls == 0 && run.exitCode == NotTraceable)
        GTEST_SKIP() << "a process may not be traced here";
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.failed) << "fchmod was never called";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readAll(path), "new\r\n");
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_mode & 07777, mode_t(0640));
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});
    EXPECT_EQ(copiesIn(keptCopiesFolder()), Names{});
#endif
}

INSTANTIATE_TEST_SUITE_P(KeptCopy, ModeNotGiven, testing::Values(ENOSYS, EPERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == ENOSYS ? "ENOSYS" : "EPERM");
                         });

namespace {

// Runs `act` in a child process as the user 65534, as `setpriv --reuid=65534
// --regid=65534 --clear-groups` would; its exit status, or -1.
int runAsNobody(const std::function<int()>& act)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
            ::setresuid(Nobody, Nobody, Nobody) != 0)
            ::_exit(120);
        ::_exit(act());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Copies that are not the user's own are never believed: one that another
// user owns, one in a folder of copies that is a link to another user's
// folder or that others may write to. The file is read as it is, and the
// other user's files stay where they are. A real mix of a killed write is
// the file here, so that only the copy's owner or folder makes the
// difference.
struct PlantCase {
    std::string name;
    // What the other user (65534) gets to do to the folder of copies.
    enum class How {
        OwnsTheCopy,
        OwnsTheRecord,
        FolderIsALinkToTheirs,
        FolderIsWritableByOthers
    } how;
};

class PlantedCopy : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedCopy, IsIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to become";
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    TempDir dir;
    openTo(dir.path(), 0755);
    const ScopedEnv cache("XDG_CACHE_HOME", dir.filePath("cache"));
    const std::string copies = dir.filePath("cache/korvan/kept-copies");
    const std::string path = dir.filePath("victim.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), dir.filePath("victim-link.txt").c_str()), 0);
    ASSERT_TRUE(killedAfterNewBytes(path, numberedLines(2, "new")));
    ASSERT_NE(readLineFile(path).damagedKeptCopy, "");
    const Names kept = entriesOf(copies);
    ASSERT_EQ(kept.size(), 2u);

    // The other user's own world-writable folder, and the copy and its
    // record written there by them.
    const std::string theirs = dir.filePath("theirs");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    std::vector<std::string> bytes;
    for (const std::string& name : kept)
        bytes.push_back(readAll(copies + "/" + name));
    const auto plantIn = [&](const std::string& folder) {
        return runAsNobody([&] {
            for (std::size_t k = 0; k < kept.size(); ++k) {
                std::ofstream out(folder + "/" + kept[k], std::ios::binary);
                out << bytes[k];
                if (!out.flush())
                    return 1;
            }
            return 0;
        });
    };
    switch (GetParam().how) {
    case PlantCase::How::OwnsTheCopy:
        // Theirs, moved into our own folder as they are.
        ASSERT_EQ(plantIn(theirs), 0);
        for (const std::string& name : kept)
            ASSERT_EQ(::rename((theirs + "/" + name).c_str(), (copies + "/" + name).c_str()), 0);
        ASSERT_EQ(statOf(copies + "/" + kept[0]).st_uid, Nobody);
        break;
    case PlantCase::How::OwnsTheRecord:
        // Our copy, and their record beside it.
        ASSERT_EQ(plantIn(theirs), 0);
        ASSERT_TRUE(kept[1].ends_with(".rec"));
        ASSERT_EQ(::rename((theirs + "/" + kept[1]).c_str(), (copies + "/" + kept[1]).c_str()), 0);
        break;
    case PlantCase::How::FolderIsALinkToTheirs:
        clearFolder(copies);
        ASSERT_EQ(plantIn(theirs), 0);
        ASSERT_EQ(::symlink(theirs.c_str(), copies.c_str()), 0);
        break;
    case PlantCase::How::FolderIsWritableByOthers:
        ASSERT_EQ(::chmod(copies.c_str(), 0777), 0);
        break;
    }
    const LineFileReadResult read = readLineFile(path);
    EXPECT_EQ(read.damagedKeptCopy, "");
    EXPECT_EQ(read.lines.size(), 65u);
    if (GetParam().how == PlantCase::How::FolderIsALinkToTheirs)
        EXPECT_EQ(entriesOf(theirs), kept);
    else
        EXPECT_EQ(entriesOf(copies), kept);
}

INSTANTIATE_TEST_SUITE_P(
    KeptCopy, PlantedCopy,
    testing::Values(PlantCase{"anotherUsersCopy", PlantCase::How::OwnsTheCopy},
                    PlantCase{"anotherUsersRecord", PlantCase::How::OwnsTheRecord},
                    PlantCase{"folderLinkedToAnotherUsers", PlantCase::How::FolderIsALinkToTheirs},
                    PlantCase{"folderWritableByOthers", PlantCase::How::FolderIsWritableByOthers}),
    caseName<PlantCase>);

// Nor does a writer keep its copy in such a folder: with the folder of
// copies a link to another user's world-writable folder, or a folder of
// ours that others may write to, the copy of a killed write is in the
// private folder under XDG_RUNTIME_DIR, and nothing is where the other user
// could swap it.
class WriterAvoids : public testing::TestWithParam<std::string> {};

TEST_P(WriterAvoids, AFolderOthersMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to become";
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    TempDir dir;
    openTo(dir.path(), 0755);
    const std::string theirs = dir.filePath("theirs");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), Nobody, Nobody), 0);
    fs::create_directories(pathOf(dir.filePath("cache/korvan")));
    const std::string copies = dir.filePath("cache/korvan/kept-copies");
    const std::string open = GetParam() == "linkToTheirs" ? theirs : copies;
    if (GetParam() == "linkToTheirs") {
        ASSERT_EQ(::symlink(theirs.c_str(), copies.c_str()), 0);
    } else {
        ASSERT_EQ(::mkdir(copies.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(copies.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(dir.filePath("cache").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(dir.filePath("cache/korvan").c_str(), 0755), 0);
    }
    ASSERT_EQ(::mkdir(dir.filePath("run").c_str(), 0700), 0);
    const ScopedEnv cache("XDG_CACHE_HOME", dir.filePath("cache"));
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.filePath("run"));
    const std::string path = dir.filePath("victim.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), dir.filePath("victim-link.txt").c_str()), 0);
    ASSERT_TRUE(killedAfterNewBytes(path, numberedLines(2, "new")));
    // What the other user sees there.
    EXPECT_EQ(runAsNobody([&] { return fs::is_empty(pathOf(open)) ? 0 : 1; }), 0);
    const LineFileReadResult read = readLineFile(path);
    ASSERT_EQ(read.damagedKeptCopy.rfind(dir.filePath("run/korvan/kept-copies/"), 0), 0u)
        << read.damagedKeptCopy;
    EXPECT_EQ(readAll(read.damagedKeptCopy), OldSet);
    EXPECT_EQ(statOf(dir.filePath("run/korvan/kept-copies")).st_mode & 07777, mode_t(0700));
}

INSTANTIATE_TEST_SUITE_P(KeptCopy, WriterAvoids,
                         testing::Values("linkToTheirs", "ownFolderWritableByOthers"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

#ifdef KORVAN_CAN_TRACE

// The copy is put back through the descriptor it was written with: a
// file swapped in under its name after it is named (by anyone who may
// write the folder) is never read. The write's own bytes then fail, and
// the file gets its old contents back, not the swapped-in ones.
TEST(KeptCopy, PutBackThroughItsOwnDescriptor)
{
    TempDir dir;
    const ScopedEnv cache("XDG_CACHE_HOME", dir.filePath("cache"));
    const std::string copies = dir.filePath("cache/korvan/kept-copies");
    const std::string path = dir.filePath("set.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    // Made once first, so that the folder is there to swap in.
    ASSERT_TRUE(writeFileAtomically(path, OldSet).ok());
    const std::string planted = dir.filePath("planted");
    writeFile(planted, std::string(OldSet.size(), 'X'));
    bool swapped = false;
    const TracedRun run = runTraced(
        [&] {
            const AtomicWriteResult r = writeFileAtomically(path, numberedLines(2, "new"));
            return r.ok() ? 0 : r.damaged ? 2 : 1;
        },
        {.failNr = SYS_pwrite64,
         .failNth = 1,
         .failErrno = EIO,
         .failPath = path,
         .hookAfterNr = SYS_linkat,
         .hookAfter = [&] {
             for (const std::string& name : copiesIn(copies))
                 swapped = ::rename(planted.c_str(), (copies + "/" + name).c_str()) == 0;
             return swapped;
         }});
    if (run.calls == 0 && run.exitCode == NotTraceable)
        GTEST_SKIP() << "a process may not be traced here";
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.failed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readAll(path), OldSet);
}

#endif

// Root running with another user's HOME (sudo -E, su without -) keeps its
// copies in its own home from the password database: nothing is made in
// the other user's home, and a HOME that is missing is never made. In a
// child with a mount namespace of its own, where root's home is a fresh
// folder.
struct HomeCase {
    std::string name;
    bool homeExists;
    // XDG_CACHE_HOME left naming a folder in that home (sudo -E keeps it).
    bool cacheVariable;
};

class RootWithAnotherHome : public testing::TestWithParam<HomeCase> {};

TEST_P(RootWithAnotherHome, MakesNothingThere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    TempDir dir;
    openTo(dir.path(), 0755);
    const std::string home = dir.filePath("home");
    if (GetParam().homeExists) {
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::chown(home.c_str(), Nobody, Nobody), 0);
    }
    const std::string path = dir.filePath("set.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);
    const ScopedEnv noCache("XDG_CACHE_HOME",
                            GetParam().cacheVariable ? (home + "/.cache").c_str() : nullptr);
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const ScopedEnv otherHome("HOME", home);
    ASSERT_EQ(::mkdir(dir.filePath("tmp").c_str(), 01777), 0);
    const ScopedEnv temp("TMPDIR", dir.filePath("tmp"));
    const pid_t child = ::fork();
    if (child == 0) {
        struct passwd* root = ::getpwuid(0);
        if (root == nullptr || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", root->pw_dir, "tmpfs", 0, "mode=0700") != 0)
            ::_exit(100);
        const std::string rootCopies =
            GetParam().cacheVariable ? dir.filePath("tmp/korvan-kept-copies-0")
                                     : std::string(root->pw_dir) + "/.cache/korvan/kept-copies";
        int failures = 0;
        failures |= killedAfterNewBytes(path, numberedLines(2, "new")) ? 0 : 1;
        const LineFileReadResult read = readLineFile(path);
        failures |= read.damagedKeptCopy.rfind(rootCopies + "/", 0) == 0 ? 0 : 2;
        failures |= readAll(read.damagedKeptCopy) == OldSet ? 0 : 4;
        failures |= writeFileAtomically(path, "whole\r\n").ok() ? 0 : 8;
        struct stat st {};
        failures |=
            ::stat(rootCopies.c_str(), &st) == 0 && st.st_uid == 0 && (st.st_mode & 07777) == 0700
                ? 0
                : 16;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
    if (GetParam().homeExists)
        EXPECT_EQ(entriesOf(home), Names{});
    else
        EXPECT_FALSE(fs::exists(pathOf(home)));
}

INSTANTIATE_TEST_SUITE_P(KeptCopy, RootWithAnotherHome,
                         testing::Values(HomeCase{"anotherUsersHome", true, false},
                                         HomeCase{"missingHome", false, false},
                                         HomeCase{"cacheVariableInTheirHome", true, true}),
                         caseName<HomeCase>);

// Where the cache folder cannot be used, the copy is kept in a private
// folder under XDG_RUNTIME_DIR, else under the temporary folder; only when
// none can be used is the write refused, writing nothing.
struct FallbackCase {
    std::string name;
    bool cache;
    bool runtime;
    bool temp;
    std::string keptIn; // under the test's folder; empty: refused
};

class NoCacheFolder : public testing::TestWithParam<FallbackCase> {};

TEST_P(NoCacheFolder, FallsBack)
{
    if (!korvan::test::canKillAtCall())
        GTEST_SKIP() << "no system-call filter on this machine";
    const FallbackCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.filePath("run").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.filePath("tmp").c_str(), 01777), 0);
    // A plain file where a folder should be: nothing can be made under it.
    writeFile(dir.filePath("file"), "");
    const ScopedEnv cache("XDG_CACHE_HOME",
                          c.cache ? dir.filePath("cache") : dir.filePath("file/cache"));
    const ScopedEnv runtime("XDG_RUNTIME_DIR",
                            c.runtime ? dir.filePath("run") : dir.filePath("file/run"));
    const ScopedEnv temp("TMPDIR", c.temp ? dir.filePath("tmp") : dir.filePath("file/tmp"));
    const std::string path = dir.filePath("set.txt");
    writeFile(path, OldSet);
    ASSERT_EQ(::link(path.c_str(), dir.filePath("other.txt").c_str()), 0);

    if (c.keptIn.empty()) {
        const AtomicWriteResult r = writeFileAtomically(path, "new\r\n");
        EXPECT_EQ(r.reason, AtomicWriteResult::Reason::CannotKeepCopy);
        EXPECT_EQ(describeWriteFailure(r),
                  "no copy of the old contents can be kept in " +
                      dir.filePath("file/cache/korvan/kept-copies") + ", " +
                      dir.filePath("file/run/korvan/kept-copies") + " or " +
                      dir.filePath("file/tmp/korvan-kept-copies-" + std::to_string(::geteuid())) +
                      ": Not a directory; nothing was written");
        EXPECT_EQ(readAll(path), OldSet);
        return;
    }
    ASSERT_TRUE(killedAfterNewBytes(path, numberedLines(2, "new")));
    const LineFileReadResult read = readLineFile(path);
    EXPECT_EQ(read.damagedKeptCopy.rfind(dir.filePath(c.keptIn) + "/", 0), 0u)
        << read.damagedKeptCopy;
    EXPECT_EQ(readAll(read.damagedKeptCopy), OldSet);
    EXPECT_EQ(statOf(dir.filePath(c.keptIn)).st_mode & 07777, mode_t(0700));
    EXPECT_TRUE(writeFileAtomically(path, "new\r\n").ok());
    EXPECT_EQ(copiesIn(dir.filePath(c.keptIn)), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    KeptCopy, NoCacheFolder,
    testing::Values(FallbackCase{"cacheFolder", true, true, true, "cache/korvan/kept-copies"},
                    FallbackCase{"runtimeFolder", false, true, true, "run/korvan/kept-copies"},
                    FallbackCase{"temporaryFolder", false, false, true,
                                 "tmp/korvan-kept-copies-" + std::to_string(::geteuid())},
                    FallbackCase{"none", false, false, false, ""}),
    caseName<FallbackCase>);

#endif

#ifdef _WIN32

namespace {

std::wstring wide(const std::string& utf8Name)
{
    return pathOf(utf8Name).wstring();
}

} // namespace

// A file that is there is replaced whole, through a temporary file beside
// it that is gone afterwards; the folder may be spelt with either slash.
TEST(AtomicFileWindows, ReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old contents, longer than the new\r\n");
    ASSERT_TRUE(writeFileAtomically(path, "new\r\n").ok());
    EXPECT_EQ(readAll(path), "new\r\n");
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});

    std::string forward = path;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    ASSERT_TRUE(writeFileAtomically(forward, "newer").ok());
    EXPECT_EQ(readAll(path), "newer");
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});
}

// Any name the user can type: the UTF-8 name reaches the file system as the
// same characters in UTF-16, for writing, reading and comparing alike.
TEST(AtomicFileWindows, NonAsciiNames)
{
    TempDir dir;
    const std::string name = "Gr\xC3\xBC\xC3\x9F"
                             "e \xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB9.txt";
    const std::string path = dir.filePath(name);
    LineTable table;
    table.setLine(2, TextLine::fromText("Filter"));
    ASSERT_TRUE(writeLineFile(path, table, 2).ok());
    ASSERT_TRUE(writeLineFile(path, table, 2).ok()); // the replacing path too
    const std::vector<fs::path> entries{fs::directory_iterator(pathOf(dir.path())), {}};
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].filename().wstring(),
              L"Gr\u00FC\u00DFe \u03A9 \u65E5\u672C \U0001F3B9.txt");

    const LineFileReadResult back = readLineFile(path);
    EXPECT_EQ(back.openError, 0);
    ASSERT_EQ(back.lines.size(), 2u);
    EXPECT_EQ(back.lines[1], table.line(2));
    EXPECT_TRUE(isSameFile(path, dir.filePath(name)));
    EXPECT_FALSE(isSameFile(path, dir.filePath("other.txt")));

    // Not UTF-8: no file can have that name.
    const std::string broken = dir.path() + "\\bad\xC3(.txt";
    EXPECT_EQ(writeFileAtomically(broken, "x").error, BadName);
    EXPECT_EQ(readLineFile(broken).openError, BadName);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u);
}

// Failures say what the POSIX writer says in the same situation, and leave
// the old file as it was and nothing of ours behind.
TEST(AtomicFileWindows, FailuresKeepTheOldFile)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old\r\n");

    const AtomicWriteResult noFolder = writeFileAtomically(dir.filePath("missing\\set.txt"), "x");
    EXPECT_EQ(noFolder.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(noFolder.error, PathNotFound);
    EXPECT_EQ(describeWriteFailure(noFolder), "No such file or directory");

    const AtomicWriteResult folder = writeFileAtomically(dir.path(), "x");
    EXPECT_EQ(folder.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(folder.error, IsAFolder);
    EXPECT_EQ(describeWriteFailure(folder), "Is a directory");

    // Another program holds the file open and lets no one delete or
    // rename it: the open for writing succeeds, the replacement cannot.
    {
        const HANDLE held =
            ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const AtomicWriteResult locked = writeFileAtomically(path, "new contents");
        ::CloseHandle(held);
        EXPECT_FALSE(locked.ok());
        EXPECT_EQ(locked.error, Denied);
        EXPECT_EQ(describeWriteFailure(locked), "Permission denied");
    }
    EXPECT_EQ(readAll(path), "old\r\n");
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});

    EXPECT_EQ(systemErrorText(ERROR_DISK_FULL), "No space left on device");
    EXPECT_EQ(systemErrorText(ERROR_NOT_SUPPORTED), "Operation not supported");
    EXPECT_EQ(systemErrorText(ERROR_SHARING_VIOLATION), "The file is in use by another program");
    EXPECT_EQ(errorText(ENOSPC), "No space left on device");
}

// A read-only file is not replaced, also by a user whom the system would
// let open it (wine lets root).
TEST(AtomicFileWindows, ReadOnlyFileIsNotReplaced)
{
    TempDir dir;
    const std::string path = dir.filePath("ro.txt");
    writeFile(path, "keep\r\n");
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const AtomicWriteResult r = writeFileAtomically(path, "new");
    ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(r.error, 5); // access denied, as the system numbers it
    EXPECT_EQ(describeWriteFailure(r), "Permission denied");
    EXPECT_EQ(readAll(path), "keep\r\n");
    EXPECT_EQ(entriesOf(dir.path()), Names{"ro.txt"});
}

// A hidden file stays hidden when it is replaced.
TEST(AtomicFileWindows, ReplacedFileKeepsItsAttributes)
{
    TempDir dir;
    const std::string path = dir.filePath("hidden.txt");
    writeFile(path, "old");
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(writeFileAtomically(path, "new").ok());
    EXPECT_EQ(readAll(path), "new");
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(entriesOf(dir.path()), Names{"hidden.txt"});
}

// A file with a second hard link is written in place, so that both names
// see the new contents, shorter or longer than the old.
TEST(AtomicFileWindows, HardLinkedFileIsWrittenInPlace)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    const std::string other = dir.filePath("other.txt");
    writeFile(path, "old contents, longer than the new\r\n");
    if (!::CreateHardLinkW(wide(other).c_str(), wide(path).c_str(), nullptr))
        GTEST_SKIP() << "no hard links here (error " << ::GetLastError() << ")";
    for (const std::string contents : {"new", "the newest contents, longer than the old ones"}) {
        ASSERT_TRUE(writeFileAtomically(path, contents).ok());
        EXPECT_EQ(readAll(path), contents);
        EXPECT_EQ(readAll(other), contents);
    }
    EXPECT_EQ(entriesOf(dir.path()), (Names{"other.txt", "set.txt"}));
    // The copy of the old contents kept during each write is gone.
    const std::string copies = keptCopiesFolder();
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(entriesOf(copies), Names{});
}

// A file that another program holds open for itself alone is not written,
// and the failure says why, with the system's number.
TEST(AtomicFileWindows, FileHeldByAnotherProgram)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "old\r\n");
    const HANDLE held = ::CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const AtomicWriteResult r = writeFileAtomically(path, "new");
    ::CloseHandle(held);
    EXPECT_EQ(r.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(r.error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(r.reason, AtomicWriteResult::Reason::LockedByAnother);
    EXPECT_EQ(describeWriteFailure(r), "another program holds the file locked");
    EXPECT_EQ(readAll(path), "old\r\n");
    EXPECT_EQ(entriesOf(dir.path()), Names{"set.txt"});
}

// A file that a write in place left mixed (its writer killed), with its old
// contents kept, is reported by the reader; the same file holding its old
// contents, or the new ones the copy's name gives, is not, and the stale
// copy goes.
TEST(AtomicFileWindows, MixLeftByAKilledWriteIsReported)
{
    TempDir dir;
    const std::string path = dir.filePath("set.txt");
    writeFile(path, "new and old mixed\r\n");
    BY_HANDLE_FILE_INFORMATION info{};
    {
        const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::GetFileInformationByHandle(h, &info));
        ::CloseHandle(h);
    }
    const std::string copies = keptCopiesFolder();
    ASSERT_FALSE(copies.empty());
    fs::create_directories(pathOf(copies));
    char name[128];
    // New contents "new\r\n": 5 bytes, FNV-1a hash below.
    std::snprintf(name, sizeof name, "%08lx-%08lx%08lx-5-%016llx-set.txt.abcdef",
                  info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                  0xd5f7aa1e43289d9aULL);
    const std::string copy = copies + "\\" + name;
    for (const std::string whole : {"old\r\n", "new\r\n"}) {
        writeFile(path, "new and old mixed\r\n");
        writeFile(copy, "old\r\n");
        EXPECT_EQ(readLineFile(path).damagedKeptCopy, copy);
        EXPECT_EQ(readLineFile(path).lines.size(), 1u);
        writeFile(path, whole);
        EXPECT_EQ(readLineFile(path).damagedKeptCopy, "");
        EXPECT_FALSE(fs::exists(pathOf(copy))) << whole;
    }
}

// A device is written directly, as a redirect would; the line-file save
// refuses it, and the reader reads only disk files.
TEST(AtomicFileWindows, Devices)
{
    EXPECT_TRUE(writeFileAtomically("NUL", "discarded").ok());
    LineTable table;
    table.setLine(1, TextLine::fromText("x"));
    const AtomicWriteResult refused = writeLineFile("NUL", table, 1);
    EXPECT_EQ(refused.stage, AtomicWriteResult::Stage::Open);
    EXPECT_EQ(refused.error, NotSupported);
    EXPECT_EQ(readLineFile("NUL").openError, NotSupported);
}

#endif

// The line under a file error box's number: the system's own words, one
// line without a full stop; a file that another program holds (on Windows a
// sharing or lock violation) in the save box's words.
TEST(FileErrorReason, TheSystemsWordsOnOneLine)
{
#ifdef _WIN32
    for (const int held : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION})
        EXPECT_EQ(fileErrorReason(held), LockedByAnotherText) << held;
    for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
        SCOPED_TRACE(code);
        const std::string words = fileErrorReason(code);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(words.back(), '.');
        // The system's message, not the numbers or the POSIX edition's words.
        EXPECT_EQ(words.find(std::to_string(code)), std::string::npos);
        EXPECT_NE(words, systemErrorText(code));
    }
#else
    struct Case {
        int error;
        const char* words;
    };
    const Case cases[] = {{ENOSPC, "No space left on device"},
                          {ENOENT, "No such file or directory"},
                          {EACCES, "Permission denied"}};
    for (const Case& c : cases)
        EXPECT_EQ(fileErrorReason(c.error), c.words);
#endif
}
