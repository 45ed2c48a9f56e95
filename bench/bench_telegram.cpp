// The two telegram builders beside a plain loop that makes the same bytes:
// the floor that the builders are held to. Each pair runs in the same
// process on the same lines, so their ratio does not depend on the machine.
//
//   bench_telegram [Google Benchmark options]

#include "lines/LineTable.h"
#include "lines/TextLine.h"
#include "telegram/Telegram.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace korvan;

namespace {

// The floor for the text telegram: one plain loop over the payload, taking
// each byte from the line's columns, summing, collecting its top bit and
// writing it, as the layout's walk describes it. No checks, no helpers.
TextTelegram plainTextTelegram(const TextLine& line)
{
    const char* columns = line.text().data();
    TextTelegram t;
    t[0] = 0xF0;
    t[1] = ManufacturerId[0];
    t[2] = ManufacturerId[1];
    t[3] = ManufacturerId[2];
    t[4] = 0x01;
    t[5] = 0x00;
    t[6] = 0x05;
    t[7] = 0x00;
    t[8] = 0x49;
    unsigned sum = 0, x = 0, high = 0;
    std::size_t highAt = 11, next = 12;
    int inGroup = 0;
    for (int i = 0; i < 73; ++i) {
        const Byte b = i == 0   ? 0x01
                       : i < 35 ? static_cast<Byte>(columns[i - 1])
                       : i < 37 ? 0x20
                       : i < 72 ? static_cast<Byte>(columns[i - 3])
                                : 0x20;
        sum += b;
        x ^= b;
        high = (high >> 1) | ((b & 0x80u) >> 1);
        t[next++] = b & 0x7F;
        if (++inGroup == 7) {
            t[highAt] = static_cast<Byte>(high);
            highAt = next++;
            high = 0;
            inGroup = 0;
        }
    }
    t[highAt] = static_cast<Byte>(high >> (7 - inGroup));
    t[9] = sum & 0x7F;
    t[10] = x & 0x7F;
    t[95] = 0xF7;
    return t;
}

// The floor for the hex telegram: the same run of lines scanned by a plain
// loop with the digit test written out, into a fixed buffer.
std::vector<Byte> plainHexTelegram(const LineTable& table, int first)
{
    Byte buffer[TelegramCapacity];
    std::size_t count = 0;
    for (int n = first; n <= MaxLines && (n == first || table.line(n).isHex()); ++n) {
        const char* columns = table.line(n).text().data();
        for (int p = 0; p < 68;) {
            int a = static_cast<unsigned char>(columns[p]);
            int b = static_cast<unsigned char>(columns[p + 1]);
            a = a >= 'a' && a <= 'z' ? a - 32 : a;
            b = b >= 'a' && b <= 'z' ? b - 32 : b;
            if (a >= 0x30 && a <= 0x46 && b >= 0x30 && b <= 0x46) {
                if (count == TelegramCapacity)
                    std::abort();
                const int va = a - 0x30 <= 9 ? a - 0x30 : a - 0x37;
                const int vb = b - 0x30 <= 9 ? b - 0x30 : b - 0x37;
                buffer[count++] = static_cast<Byte>(16 * va + vb);
                p += 2;
            } else {
                p += 1;
            }
        }
    }
    return std::vector<Byte>(buffer, buffer + count);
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
