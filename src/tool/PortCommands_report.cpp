// The line that an interrupted send leaves on standard error, built without
// allocating, as a signal handler must.
#include "tool/PortCommands.h"

#include <charconv>

namespace korvan {

// The counting wrappers of the platform parts update this while a send runs, and
// describeInterruptedSend reads it from a signal handler or the console's thread.
SendProgress sendProgress;

namespace {

class SignalLine {
public:
    SignalLine& operator<<(const char* text)
    {
        // Text beyond the 512 bytes is cut off instead of overflowing; no terminator is stored, as
        // write() passes the length.
        while (*text && m_size < sizeof m_text)
            m_text[m_size++] = *text++;
        return *this;
    }
    SignalLine& operator<<(std::size_t number)
    {
        char digits[24];
        // A 64-bit number has at most 20 digits, so it fits and leaves the last byte for the
        // terminator, which to_chars does not write.
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, number);
        *end = '\0';
        return *this << digits;
    }
    void write() const { writeStandardErrorNow(m_text, m_size); }

private:
    char m_text[512];
    std::size_t m_size = 0;
};

} // namespace

void describeInterruptedSend()
{
    const SendProgress& progress = sendProgress;
    const bool chosen = progress.portChosen.load();
    const std::size_t messages = progress.messages.load();
    const std::size_t handed = progress.handed.load();
    SignalLine line;
    line << "korvan-tool: interrupted: ";
    if (!chosen || handed == 0) {
        line << "nothing had been handed to ";
        if (chosen)
            line << "port '" << progress.port << "'";
        else
            line << "a MIDI port";
    } else if (handed < messages) {
        // With 2 of 5 messages counted this says "2 of the 5"; at 5 the branch below takes over.
        line << handed << " of the " << messages << " MIDI messages had been handed to port '"
             << progress.port << "'";
    } else {
        line << "the whole telegram had been handed to port '" << progress.port << "'";
        line << (progress.drained.load() ? ", which had sent it"
                                         : ", which had not yet reported it sent");
    }
    line << "\n";
    line.write();
}

} // namespace korvan
