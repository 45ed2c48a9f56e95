// The two telegram builders beside the tests' reference model, a plain loop
// that makes the same bytes: the floor that the builders are held to. Each pair runs in the same
// process on the same lines, so their ratio does not depend on the machine.
//
//   bench_telegram [Google Benchmark options]

#include "ReferenceTelegram.h"
#include "lines/LineTable.h"
#include "lines/TextLine.h"
#include "telegram/Telegram.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

using namespace korvan;

namespace {

// The floor: the reference model of the tests (tests/support), one plain
// loop per telegram.
TextTelegram plainTextTelegram(const TextLine& line)
{
    return test::referenceTextTelegram(line);
}

std::vector<Byte> plainHexTelegram(const LineTable& table, int first)
{
    std::optional<std::vector<Byte>> bytes = test::referenceHexTelegram(table, first);
    if (!bytes)
        std::abort();
    return *std::move(bytes);
}

// Lines of label text with a few bytes above 0x7F, cycled through so that no
// single line's branches are learnt.
std::vector<TextLine> textLines()
{
    std::mt19937 random(72);
    std::uniform_int_distribution<int> printable(0x20, 0x7E), any(0, 255), chance(0, 19);
    std::vector<TextLine> lines(64);
    for (TextLine& line : lines) {
        for (int c = 1; c <= 69; ++c)
            line.set(c, static_cast<char>(chance(random) == 0 ? any(random) : printable(random)));
    }
    return lines;
}

// Thirty hex lines that give the full 1020 bytes (34 pairs each, mixed case),
// then a text line that ends the run.
LineTable hexTable()
{
    std::mt19937 random(30);
    const char digits[] = "0123456789ABCDEFabcdef";
    std::uniform_int_distribution<int> pick(0, 21);
    LineTable table;
    for (int n = 1; n <= 30; ++n) {
        TextLine line;
        for (int c = 1; c <= 68; ++c)
            line.set(c, digits[pick(random)]);
        line.setTag(true);
        table.setLine(n, line);
    }
    return table;
}

// The floor and the builder must agree, or the floor measures something else.
void requireSameBytes()
{
    for (const TextLine& line : textLines()) {
        if (plainTextTelegram(line) != BuildTextTelegram(line)) {
            std::fprintf(stderr, "bench_telegram: the plain text loop differs from the builder\n");
            std::exit(1);
        }
    }
    const LineTable table = hexTable();
    if (plainHexTelegram(table, 1) != BuildHexTelegram(table, 1) ||
        BuildHexTelegram(table, 1).size() != 1020) {
        std::fprintf(stderr, "bench_telegram: the plain hex loop differs from the builder\n");
        std::exit(1);
    }
}

template <TextTelegram (*Build)(const TextLine&)> void textTelegram(benchmark::State& state)
{
    const std::vector<TextLine> lines = textLines();
    std::size_t i = 0;
    for (auto _ : state) {
        const TextLine& line = lines[i++ % lines.size()];
        benchmark::DoNotOptimize(&line);
        TextTelegram t = Build(line);
        benchmark::DoNotOptimize(t);
    }
}

template <std::vector<Byte> (*Build)(const LineTable&, int)>
void hexTelegram(benchmark::State& state)
{
    const LineTable table = hexTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&table);
        std::vector<Byte> bytes = Build(table, 1);
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

BENCHMARK(textTelegram<plainTextTelegram>)->Name("text_telegram/plain_loop");
BENCHMARK(textTelegram<BuildTextTelegram>)->Name("text_telegram/BuildTextTelegram");
BENCHMARK(hexTelegram<plainHexTelegram>)->Name("hex_telegram_30_lines/plain_loop");
BENCHMARK(hexTelegram<BuildHexTelegram>)->Name("hex_telegram_30_lines/BuildHexTelegram");

int main(int argc, char** argv)
{
    requireSameBytes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
