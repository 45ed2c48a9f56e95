#include "linefile/LineFile.h"

#include "lines/LineEditor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace korvan {

namespace {

constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char EndOfFile = 0x1A;
constexpr std::size_t ChunkSize = 64 * 1024;

// Splits the byte stream into lines, keeping no more than 72 columns of the
// line in hand.
class LineSplitter {
public:
    explicit LineSplitter(std::vector<TextLine>& lines) : m_lines(lines) {}

    // Returns false once the file has ended (0x1A or 100 lines).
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
            if (nextCR < p)
                nextCR = find(p, end, CR);
            const char* stop = std::min(nextCR, nextEnd);
            if (stop > p) {
                m_pending = true;
                const std::size_t room = static_cast<std::size_t>(LineWidth) - m_line.size();
                m_line.append(p, std::min(room, static_cast<std::size_t>(stop - p)));
                p = stop;
                continue;
            }
            if (*p == EndOfFile) {
                finish();
                return false;
            }
            // A CR ends the line in hand, also an empty one.
            m_lines.push_back(TextLine::fromText(m_line));
            m_line.clear();
            m_pending = false;
            m_afterCR = true;
            ++p;
            if (full())
                return false;
        }
        return true;
    }

    // A last line without a line end is still a line.
    void finish()
    {
        if (m_pending && !full())
            m_lines.push_back(TextLine::fromText(m_line));
        m_pending = false;
    }

private:
    static const char* find(const char* from, const char* end, char c)
    {
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    }
    bool full() const { return m_lines.size() >= static_cast<std::size_t>(MaxLines); }

    std::vector<TextLine>& m_lines;
    std::string m_line;
    bool m_pending = false;
    bool m_afterCR = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

LineFileReadResult ReadLineStream(std::FILE* stream)
{
    LineFileReadResult result;
    LineSplitter splitter(result.lines);
    auto chunk = std::make_unique<char[]>(ChunkSize);
    for (;;) {
        const std::size_t n = std::fread(chunk.get(), 1, ChunkSize, stream);
        if (!splitter.feed(chunk.get(), n))
            return result;
        if (n < ChunkSize) {
            if (std::ferror(stream)) {
                result.readError = errno != 0 ? errno : EIO;
                return result;
            }
            splitter.finish();
            return result;
        }
    }
}

LineFileReadResult ReadLineFile(const std::string& path)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        LineFileReadResult result;
        result.openError = errno != 0 ? errno : EIO;
        return result;
    }
    return ReadLineStream(file.get());
}

std::string FormatLineFile(const LineTable& table, int count)
{
    std::string out;
    for (int k = 1; k <= count; ++k) {
        out += table.line(k).text();
        out += "/  (" + std::to_string(k) + ")\r\n";
    }
    return out;
}

AtomicWriteResult WriteLineFile(const std::string& path, const LineTable& table, int count)
{
    // A line file is something to load again: a device or FIFO named in the
    // save dialog is refused rather than written (a FIFO without a reader
    // would stop the window for good, a disk device would be overwritten).
    return WriteFileAtomically(path, FormatLineFile(table, count), SpecialFiles::Refuse);
}

} // namespace korvan
