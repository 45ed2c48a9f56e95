// Sends one telegram COUNT times through the port component and the
// machine's MIDI system, as the editor's Send button does: each click hands
// the telegram to TMidiOutput::SendLongMessage, which returns at once; the
// clicks come faster than a MIDI cable carries them. Waits until every send
// has come back done and says, on standard output, when each did.
//
// usage: alsavm_sender PORT TELEGRAM COUNT
//   PORT      the port's name as the port list shows it
//   TELEGRAM  a file holding the telegram's bytes (korvan-tool telegram -o)
// Exit status 0 when all COUNT sends came back done without a failure,
// 1 otherwise, 2 for wrong arguments or an unreadable TELEGRAM.

#include "midi/MidiOut.h"
#include "midihost/HostMidiSystem.h"
#include "prompts/Prompts.h"
#include "qtpost/QtMessageWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Stateless: the hidden windows it makes live on without it.
korvan::QtMessageWindows portWindows;

// The component's boxes, on standard error: nobody is there to click.
class StderrPrompts : public korvan::Prompts {
public:
    void information(const std::string& text) override { print(text); }
    void warning(const std::string& text) override { print(text); }
    void defaultError(const std::string& message) override { print(message); }
    std::string openFileName(const korvan::FileDialogRequest&) override { return {}; }
    std::string saveFileName(const korvan::FileDialogRequest&) override { return {}; }

private:
    static void print(const std::string& text)
    {
        std::fprintf(stderr, "alsavm_sender: %s\n", text.c_str());
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: alsavm_sender PORT TELEGRAM COUNT\n", stderr);
        return 2;
    }
    const std::string port = argv[1];
    std::ifstream file(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> telegram{std::istreambuf_iterator<char>(file),
                                             std::istreambuf_iterator<char>()};
    const int count = std::atoi(argv[3]);
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "alsavm_sender: cannot read %s\n", argv[2]);
        return 2;
    }
    if (telegram.empty() || telegram.size() > 65535 || count < 1) {
        std::fputs("alsavm_sender: need a telegram of 1 to 65535 bytes and a count above 0\n",
                   stderr);
        return 2;
    }

    korvan::HostMidiSystem system;
    StderrPrompts prompts;
    korvan::TMidiOutput output(portWindows, system, prompts);
    try {
        output.setProductName(port);
    } catch (const korvan::EmidioutputError& e) {
        std::fprintf(stderr, "alsavm_sender: %s\n", e.what());
        return 1;
    }
    if (!output.OpenPort()) {
        std::fprintf(stderr, "alsavm_sender: cannot open '%s': %s\n", port.c_str(),
                     output.ErrorTextOf(output.LastResult()).c_str());
        return 1;
    }

    QElapsedTimer clock;
    int done = 0;
    int failed = 0;
    output.setOnSendFailed([&](korvan::TMidiOutput* sender, korvan::MidiResult code) {
        ++failed;
        std::printf("send failed: %s\n", sender->ErrorTextOf(code).c_str());
    });
    output.setOnmidioutput([&](korvan::TMidiOutput*) {
        ++done;
        std::printf("done %d at %lld ms\n", done, static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
        if (done == count)
            app.quit();
    });

    // Every click in its own turn of the event loop, as the window gets them.
    int clicked = 0;
    QTimer clicks;
    clicks.setInterval(0);
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        if (clicked == 0)
            clock.start();
        try {
            output.SendLongMessage(telegram.data(), static_cast<std::uint16_t>(telegram.size()));
        } catch (const korvan::EmidioutputError& e) {
            std::fprintf(stderr, "alsavm_sender: send %d refused: %s\n", clicked + 1, e.what());
            ++failed;
            app.exit(1);
        }
        if (++clicked == count)
            clicks.stop();
    });
    clicks.start();

    // A cable carries 3125 bytes a second; allow that several times over.
    const double wireSeconds = double(telegram.size()) * count / 3125.0;
    QTimer::singleShot(static_cast<int>(wireSeconds * 4000) + 30000, &app, [&] {
        std::fprintf(stderr, "alsavm_sender: only %d of %d sends came back in time\n", done, count);
        app.exit(1);
    });
    const int status = app.exec();
    const long long elapsed = clock.elapsed();
    output.ClosePort();
    std::printf("%d of %d sends done, %d failed, %zu bytes, last done after %lld ms\n", done, count,
                failed, telegram.size() * std::size_t(done), elapsed);
    return status == 0 && done == count && failed == 0 ? 0 : 1;
}
