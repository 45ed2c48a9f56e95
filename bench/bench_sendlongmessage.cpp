// The UI thread's cost of SendLongMessage: the time from the call to its
// return, for 96 and 1024 bytes, over the simulated system and over a real
// JACK server (dummy driver, started here) with jack_midi_dump receiving.
// Completions are handled between batches and are not part of the figure.
//
//   bench_sendlongmessage [--sends N]

#include "SimulatedMidiSystem.h"
#include "midi/MidiOut.h"
#include "midihost/HostMidiSystem.h"
#include "prompts/Prompts.h"
#include "qtpost/QtMessageWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvan;

namespace {

// Stateless: the hidden windows it makes live on without it.
QtMessageWindows portWindows;

// Opens no dialog, so a run cannot stop at a modal box. Warnings go to stderr, apart from the
// figures on stdout.
class QuietPrompts : public Prompts {
public:
    void information(const std::string&) override {}
    void warning(const std::string& text) override
    {
        std::fprintf(stderr, "warning: %s\n", text.c_str());
    }
    void defaultError(const std::string&) override {}
    std::string openFileName(const FileDialogRequest&) override { return {}; }
    std::string saveFileName(const FileDialogRequest&) override { return {}; }
    bool confirmOverwrite(const FileDialogRequest&, const std::string&) override { return false; }
};

// The most messages sent before their completions are awaited: a count of 20 goes out as 8, 8 and
// 4.
constexpr int Batch = 8;

// Sends `count` messages of `size` bytes in batches; `settle` waits until the
// batch's completions have been handled. Prints the per-call figures.
void measure(const char* system, TMidiOutput& output, std::size_t size, int count,
             const std::function<void(int)>& settle)
{
    // 0x11 is below 0x80 and so a valid data byte between the SysEx start F0 and end F7.
    std::vector<std::uint8_t> data(size, 0x11);
    data.front() = 0xF0;
    data.back() = 0xF7;
    std::vector<double> micros;
    // Room for every figure up front, so that no reallocation falls between two timed calls.
    micros.reserve(std::size_t(count));
    int sent = 0;
    while (sent < count) {
        const int batch = std::min(Batch, count - sent);
        for (int i = 0; i < batch; ++i) {
            const auto start = std::chrono::steady_clock::now();
            output.SendLongMessage(data.data(), std::uint16_t(size));
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        sent += batch;
        // Gets the running total, not the batch size, because the callers' completion counters run
        // on through the whole call.
        settle(sent);
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros)
        sum += m;
    // Needs the sorted figures and at least one of them, since size() - 1 would wrap on an empty
    // vector. The index is cut down to a whole number: for 2000 figures the median is at 999
    // (999.5) and p99 at 1979 (1979.01).
    auto at = [&](double q) { return micros[std::size_t(q * double(micros.size() - 1))]; };
    std::printf(
        "%-10s %5zu bytes  n=%-6d mean %7.2f us  median %7.2f us  p99 %7.2f us  max %8.2f us\n",
        system, size, count, sum / double(micros.size()), at(0.5), at(0.99), micros.back());
}

void benchSimulated(int count)
{
    QuietPrompts prompts;
    SimulatedMidiSystem system;
    system.ports.push_back({});
    system.ports.back().name = "simulated";
    TMidiOutput output(portWindows, system, prompts);
    output.setDeviceID(0);
    output.OpenPort();
    int done = 0;
    output.setOnmidioutput([&](TMidiOutput*) { ++done; });
    for (std::size_t size : {96u, 1024u}) {
        // Each measure call counts its sends from zero again, so the counter it is compared with
        // must too.
        done = 0;
        measure("simulated", output, size, count, [&](int sent) {
            // The completions are raised first and then delivered, so that the handler has counted
            // the whole batch before the check.
            system.completeAll();
            QtMessageWindows::deliverAllPending();
            if (done != sent)
                std::fprintf(stderr, "completions missing\n");
            // Emptied after each batch, or the records would grow over the thousands of sends.
            system.sent.clear();
            system.calls.clear();
        });
    }
}

bool benchJack(int count)
{
    const QString server =
        QStringLiteral("korvan-bench-%1").arg(QCoreApplication::applicationPid());
    // Set before any process or MIDI system is created: the child processes inherit both
    // variables, and the JACK library in this process reads them when it connects.
    qputenv("JACK_DEFAULT_SERVER", server.toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    QProcess jackd, dump;
    // 512 frames at 192 kHz: a 2.7 ms period whose MIDI buffer holds 1024 bytes.
    jackd.start(QStringLiteral("jackd"),
                {"-n", server, "--no-realtime", "-d", "dummy", "-r", "192000", "-p", "512"});
    QProcess wait;
    wait.start(QStringLiteral("jack_wait"), {"-w", "-t", "10", "-s", server});
    // jack_wait gives up by itself after 10 s, so the 15 s here only bounds a tool that hangs.
    if (!jackd.waitForStarted() || !wait.waitForFinished(15000) || wait.exitCode() != 0) {
        std::fprintf(stderr, "jack: the server did not start\n");
        return false;
    }
    dump.setStandardOutputFile(QProcess::nullDevice());
    dump.start(QStringLiteral("jack_midi_dump"), {QStringLiteral("bench-rx")});
    dump.waitForStarted();

    bool ok = false;
    {
        // This inner block destroys the output and the MIDI system before the processes below are
        // stopped.
        QuietPrompts prompts;
        HostMidiSystem system;
        TMidiOutput output(portWindows, system, prompts);
        QElapsedTimer timer;
        timer.start();
        bool selected = false;
        // The receiver registers its port some time after its process starts. Until then selecting
        // it by name throws, so it is tried again every 50 ms for up to 10 s.
        while (!selected && timer.elapsed() < 10000) {
            try {
                output.setProductName("bench-rx:input");
                selected = true;
            } catch (const EmidioutputError&) {
                QThread::msleep(50);
            }
        }
        if (selected && output.OpenPort()) {
            int done = 0;
            output.setOnmidioutput([&](TMidiOutput*) { ++done; });
            for (std::size_t size : {96u, 1024u}) {
                done = 0;
                measure("JACK", output, size, count, [&](int sent) {
                    QElapsedTimer t;
                    t.start();
                    // The handler that raises the counter runs while this thread processes events,
                    // so a plain sleep would not do. The wait ends after 10 s at the latest.
                    while (done < sent && t.elapsed() < 10000)
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                });
            }
            output.ClosePort();
            ok = true;
        } else {
            std::fprintf(stderr, "jack: the receiver's port did not appear\n");
        }
    }
    for (QProcess* p : {&dump, &jackd}) {
        p->terminate();
        // Three seconds to end on request, then a forced kill; the second wait collects the
        // process after that.
        if (!p->waitForFinished(3000))
            p->kill();
        p->waitForFinished(3000);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 2000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--sends"));
    // With no value after --sends the default stays; a value that is no number converts to 0 and
    // is raised to 1.
    if (at >= 0 && at + 1 < args.size())
        count = std::max(1, args[at + 1].toInt());

    std::printf("UI-thread cost of one SendLongMessage call\n");
    // Ten times the sends, 20000 per size by default, as no JACK period has to pass between these
    // batches.
    benchSimulated(count * 10);
    // The exit status is 1 if the server or the receiver's port did not come up; the simulated
    // figures are printed by then.
    return benchJack(count) ? 0 : 1;
}
