#include "linefile/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan {

namespace {

// The file that writing `path` really replaces: the target of a symbolic
// link, so that the link itself survives.
std::string resolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

AtomicWriteResult failed(AtomicWriteResult::Stage stage, int error)
{
    return {stage, error != 0 ? error : EIO};
}

} // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    using Stage = AtomicWriteResult::Stage;
    if (path.empty())
        return failed(Stage::Open, ENOENT);

    const std::string target = resolveTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return failed(Stage::Open, EISDIR);
        if (::access(target.c_str(), W_OK) != 0)
            return failed(Stage::Open, errno);
    }

    const std::string dir = directoryOf(target);
    const std::string base = target.substr(target.find_last_of('/') + 1); // npos + 1 == 0
    std::string temp = dir + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return failed(Stage::Open, errno);

    const mode_t mode = exists ? (existing.st_mode & 07777) : modeForNewFile();
    int error = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return failed(Stage::Write, error);
    }

    // Make the rename itself durable; a failure here loses nothing.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace korvan
