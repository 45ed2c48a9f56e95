// The UI thread's cost of the send command: SendTextToMIDI on the editor
// window, from storing the active line to the port component's return, for
// a text line (96 bytes) and a run of 30 hex lines (1020 bytes). Over the
// simulated MIDI system, and over a real JACK server (dummy driver, started
// here) with jack_midi_dump receiving. Each call is timed alone; the
// completion of its buffer is awaited between calls and is not part of the
// figure.
//
//   bench_send [Google Benchmark options]

#include "JackRig.h"

#include "SimulatedMidiSystem.h"
#include "lines/LineEditor.h"
#include "lines/LineTable.h"
#include "midi/SharedBlock.h"
#include "midihost/HostMidiSystem.h"
#include "prompts/Prompts.h"
#include "ui/Korvanp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace korvan;

namespace {

class QuietPrompts : public Prompts {
public:
    void information(const std::string& text) override { report("information", text); }
    void warning(const std::string& text) override { report("warning", text); }
    void defaultError(const std::string& text) override { report("error", text); }
    std::string openFileName(const FileDialogRequest&) override { return {}; }
    std::string saveFileName(const FileDialogRequest&) override { return {}; }
    bool confirmOverwrite(const FileDialogRequest&, const std::string&) override { return false; }
    int shown = 0;

private:
    void report(const char* kind, const std::string& text)
    {
        ++shown;
        std::fprintf(stderr, "bench_send: %s: %s\n", kind, text.c_str());
    }
};

enum class Telegram { Text, HexRun };

// Makes the window's active line line 1, as a text line or as the first of
// thirty full hex lines.
void prepare(ui::TForm01& form, Telegram telegram)
{
    LineTable& table = form.lines().lineTable();
    for (int n = 1; n <= 31; ++n)
        table.setLine(n, TextLine());
    if (telegram == Telegram::Text) {
        table.setLine(1, TextLine::fromText("Volume Cutoff Reso   Attack Decay Sustain"));
    } else {
        // One SysEx message of 1020 bytes: F0, 1018 data bytes, F7.
        for (int n = 1; n <= 30; ++n) {
            std::string pairs(68, '1');
            if (n == 1)
                pairs.replace(0, 2, "F0");
            if (n == 30)
                pairs.replace(66, 2, "F7");
            TextLine line = TextLine::fromText(pairs);
            line.setTag(true);
            table.setLine(n, line);
        }
    }
    form.lines().setCurrentLine(1);
    form.lines().ShowLine(1);
}

// Times SendTextToMIDI alone; `settle` waits for the buffer to come back.
template <typename Settle>
void measure(benchmark::State& state, ui::TForm01& form, QuietPrompts& prompts, Settle settle)
{
    const std::size_t idle = liveSharedBlocks();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        try {
            form.SendTextToMIDI();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!settle(idle) || prompts.shown > 0) {
            state.SkipWithError("the send did not complete");
            break;
        }
    }
}

void simulated(benchmark::State& state, Telegram telegram)
{
    QuietPrompts prompts;
    SimulatedMidiSystem system;
    system.ports.push_back({});
    system.ports.back().name = "simulated";
    ui::TForm01 form(prompts, system);
    prepare(form, telegram);
    measure(state, form, prompts, [&](std::size_t idle) {
        system.completeAll();
        QCoreApplication::sendPostedEvents();
        system.sent.clear();
        system.calls.clear();
        return liveSharedBlocks() == idle;
    });
}

// One JACK server for all real sends, started on first use and stopped by
// main before the application object goes.
std::unique_ptr<test::JackRig> theRig;
bool rigTried = false;

test::JackRig* jackRig()
{
    if (!rigTried) {
        rigTried = true;
        theRig = std::make_unique<test::JackRig>();
        if (!theRig->start()) {
            std::fprintf(stderr, "bench_send: the JACK server or its receiver did not start\n");
            theRig.reset();
        }
    }
    return theRig.get();
}

void overJack(benchmark::State& state, Telegram telegram)
{
    test::JackRig* rig = jackRig();
    if (!rig) {
        state.SkipWithError("no JACK server");
        return;
    }
    QuietPrompts prompts;
    HostMidiSystem system;
    ui::TForm01 form(prompts, system);
    const int entry = form.cmbOutput->findText(rig->receiverPort());
    if (entry < 0) {
        state.SkipWithError("the receiver is not in the port list");
        return;
    }
    if (entry != form.cmbOutput->currentIndex()) {
        form.cmbOutput->setCurrentIndex(entry);
        form.cmbOutputChange();
    }
    prepare(form, telegram);
    measure(state, form, prompts, [](std::size_t idle) {
        QElapsedTimer timer;
        timer.start();
        while (liveSharedBlocks() != idle && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return liveSharedBlocks() == idle;
    });
}

} // namespace

BENCHMARK_CAPTURE(simulated, text_line, Telegram::Text)
    ->Name("SendTextToMIDI/simulated/text_line_96_bytes")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(simulated, hex_run, Telegram::HexRun)
    ->Name("SendTextToMIDI/simulated/hex_run_1020_bytes")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Each real send waits a JACK period for its completion: a fixed count.
BENCHMARK_CAPTURE(overJack, text_line, Telegram::Text)
    ->Name("SendTextToMIDI/jack/text_line_96_bytes")
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overJack, hex_run, Telegram::HexRun)
    ->Name("SendTextToMIDI/jack/hex_run_1020_bytes")
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
