// Line files: reading and writing a full 100-line file, and reading a 1 GiB
// file without a single CR beside a plain read of the same file, which is
// the floor for the reader. The big file is sparse, in a temporary folder of
// its own. Besides the time, each read of it reports how far the process's
// peak resident memory rose above what it held before (peak_rss_rise_kib).
//
//   bench_linefile [Google Benchmark options]

#include "linefile/LineFile.h"
#include "lines/LineTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

} // namespace

BENCHMARK(readHundredLines)->Name("linefile/read_100_lines");
BENCHMARK(writeHundredLines)->Name("linefile/write_100_lines");
BENCHMARK(plainReadOneGiB)->Name("one_gib_without_cr/plain_read")->Unit(benchmark::kMillisecond);
BENCHMARK(readOneGiBWithoutCr)
    ->Name("one_gib_without_cr/readLineFile")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
