// Line files: reading and writing a full 100-line file, and reading a 1 GiB
// file without a single CR beside a plain read of the same file, which is
// the floor for the reader. Writing 1 GiB in place (a file with a second
// link, whose old contents are first kept) beside a plain copy of the same
// file, the floor for keeping them, and beside a replacement. The big file is sparse, in a
// temporary folder of its own. Besides the time, each read of it reports how far the process's peak
// resident memory rose above what it held before (peak_rss_rise_kib).
//
//   bench_linefile [Google Benchmark options]

#include "linefile/AtomicFile.h"
#include "linefile/LineFile.h"
#include "lines/LineTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace korvan;

namespace {

constexpr long long OneGiB = 1024LL * 1024 * 1024;

// A folder of our own for the files, removed at exit.
struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvan-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("bench_linefile: mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

Folder& folder()
{
    static Folder f;
    return f;
}

// 100 lines, text and hex mixed, every column used.
LineTable fullTable()
{
    std::mt19937 random(100);
    std::uniform_int_distribution<int> printable(0x20, 0x7E), kind(0, 3);
    LineTable table;
    for (int n = 1; n <= MaxLines; ++n) {
        TextLine line;
        for (int c = 1; c <= 69; ++c)
            line.set(c, static_cast<char>(printable(random)));
        line.setTag(kind(random) == 0);
        table.setLine(n, line);
    }
    return table;
}

std::string hundredLineFile()
{
    const std::string path = (folder().path / "hundred.txt").string();
    std::ofstream(path, std::ios::binary) << formatLineFile(fullTable(), MaxLines);
    return path;
}

// "start" and then 1 GiB less five bytes of zeros, none of them a CR. Made
// once and read once before any figure is taken, so that both reads find
// it in the page cache alike.
const std::string& sparseFile()
{
    static const std::string path = [] {
        const std::string p = (folder().path / "one-gib-without-cr.txt").string();
        {
            std::ofstream(p, std::ios::binary) << "start";
        }
        std::filesystem::resize_file(p, OneGiB);
        std::ifstream in(p, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        while (in.read(chunk.data(), std::streamsize(chunk.size())))
            ;
        return p;
    }();
    return path;
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Sets the peak resident memory back to what is resident now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void readHundredLines(benchmark::State& state)
{
    const std::string path = hundredLineFile();
    for (auto _ : state) {
        LineFileReadResult result = readLineFile(path);
        if (result.lines.size() != std::size_t(MaxLines))
            state.SkipWithError("the file did not give 100 lines");
        benchmark::DoNotOptimize(result.lines.data());
    }
}

void writeHundredLines(benchmark::State& state)
{
    const LineTable table = fullTable();
    const std::string path = (folder().path / "written.txt").string();
    for (auto _ : state) {
        if (!writeLineFile(path, table, MaxLines).ok())
            state.SkipWithError("the write failed");
    }
}

// The reader on the 1 GiB file: one line, cut to 72 columns as it is read.
void readOneGiBWithoutCr(benchmark::State& state)
{
    const std::string path = sparseFile();
    long rise = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKiB("VmRSS");
        LineFileReadResult result = readLineFile(path);
        rise = std::max(rise, statusKiB("VmHWM") - before);
        if (result.lines.size() != 1 || result.lines[0].text().substr(0, 5) != "start")
            state.SkipWithError("the file did not give its one line");
        benchmark::DoNotOptimize(result.lines.data());
    }
    state.counters["peak_rss_rise_kib"] = double(rise);
    state.SetBytesProcessed(state.iterations() * OneGiB);
}

// The floor: the same file read in the same 64 KiB chunks, the bytes unused.
void plainReadOneGiB(benchmark::State& state)
{
    const std::string path = sparseFile();
    long rise = 0;
    auto chunk = std::make_unique<char[]>(64 * 1024);
    for (auto _ : state) {
        resetPeak();
        const long before = statusKiB("VmRSS");
        std::FILE* file = std::fopen(path.c_str(), "rb");
        long long total = 0;
        while (const std::size_t n = std::fread(chunk.get(), 1, 64 * 1024, file)) {
            total += static_cast<long long>(n);
            benchmark::DoNotOptimize(chunk.get());
        }
        std::fclose(file);
        rise = std::max(rise, statusKiB("VmHWM") - before);
        if (total != OneGiB)
            state.SkipWithError("short read");
    }
    state.counters["peak_rss_rise_kib"] = double(rise);
    state.SetBytesProcessed(state.iterations() * OneGiB);
}

// 1 GiB of bytes that are not all alike, on the disk (not sparse).
const std::string& oneGiBOfBytes()
{
    static const std::string bytes = [] {
        std::string b(std::size_t(OneGiB), '\0');
        std::mt19937_64 random(1);
        for (std::size_t at = 0; at + 8 <= b.size(); at += 4096) {
            const std::uint64_t word = random();
            std::memcpy(b.data() + at, &word, 8);
        }
        return b;
    }();
    return bytes;
}

std::string oneGiBFile(const char* name)
{
    const std::string path = (folder().path / name).string();
    std::ofstream(path, std::ios::binary) << oneGiBOfBytes();
    return path;
}

// The in-place write: the old GiB kept, then the new GiB written over it.
void writeOneGiBInPlace(benchmark::State& state)
{
    const std::string path = oneGiBFile("in-place.bin");
    const std::string link = (folder().path / "in-place-link.bin").string();
    ::link(path.c_str(), link.c_str());
    for (auto _ : state) {
        if (!writeFileAtomically(path, oneGiBOfBytes()).ok())
            state.SkipWithError("the write failed");
    }
    ::unlink(link.c_str());
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * OneGiB);
}

// The same GiB written as a replacement (a file with one name).
void replaceOneGiB(benchmark::State& state)
{
    const std::string path = oneGiBFile("replaced.bin");
    for (auto _ : state) {
        if (!writeFileAtomically(path, oneGiBOfBytes()).ok())
            state.SkipWithError("the write failed");
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * OneGiB);
}

// The floor for keeping the old contents: what cp does, read and write in
// 128 KiB chunks and flush the copy to the disk.
void plainCopyOneGiB(benchmark::State& state)
{
    const std::string path = oneGiBFile("copied.bin");
    const std::string copy = (folder().path / "copy.bin").string();
    std::vector<char> chunk(128 * 1024);
    for (auto _ : state) {
        const int in = ::open(path.c_str(), O_RDONLY);
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ssize_t n = 0;
        while ((n = ::read(in, chunk.data(), chunk.size())) > 0)
            if (::write(out, chunk.data(), std::size_t(n)) != n)
                state.SkipWithError("the copy failed");
        ::fsync(out);
        ::close(in);
        ::close(out);
    }
    ::unlink(copy.c_str());
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * OneGiB);
}

} // namespace

BENCHMARK(writeOneGiBInPlace)
    ->Name("one_gib_written/in_place")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(plainCopyOneGiB)
    ->Name("one_gib_written/plain_copy")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(replaceOneGiB)
    ->Name("one_gib_written/replacement")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(readHundredLines)->Name("linefile/read_100_lines");
BENCHMARK(writeHundredLines)->Name("linefile/write_100_lines");
BENCHMARK(plainReadOneGiB)->Name("one_gib_without_cr/plain_read")->Unit(benchmark::kMillisecond);
BENCHMARK(readOneGiBWithoutCr)
    ->Name("one_gib_without_cr/readLineFile")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
