// The host's end of the guest's second serial port: the MIDI cable. It listens
// on a Unix socket that qemu connects to, and writes every byte that arrives
// to OUT and, for each read, the time since the first byte and the count to
// TIMES ("microseconds bytes" per line), until qemu closes the connection.
//
// qemu's UART hands each byte on as soon as the guest writes it and does not
// model the line's speed, whatever divisor the guest sets: the times show
// when the guest's driver let each byte go, which is the sender's pace.
//
// usage: alsavm_wire_recorder SOCKET OUT TIMES

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string& what)
{
    std::fprintf(stderr, "alsavm_wire_recorder: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

struct Read {
    Clock::time_point at;
    std::size_t count;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: alsavm_wire_recorder SOCKET OUT TIMES\n", stderr);
        return 2;
    }
    const std::string socketPath = argv[1];

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return fail("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        std::fputs("alsavm_wire_recorder: socket path too long\n", stderr);
        return 2;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ::unlink(socketPath.c_str());
    // Bound under a temporary name and renamed, so that the socket's name
    // appears only once it takes connections.
    const std::string pending = socketPath + ".new";
    sockaddr_un pendingAddress = address;
    std::memcpy(pendingAddress.sun_path, pending.c_str(), pending.size() + 1);
    if (pending.size() >= sizeof address.sun_path)
        return fail("socket path too long");
    ::unlink(pending.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&pendingAddress), sizeof pendingAddress) != 0)
        return fail("bind " + pending);
    if (::listen(listener, 1) != 0)
        return fail("listen");
    if (::rename(pending.c_str(), socketPath.c_str()) != 0)
        return fail("rename " + pending);

    const int wire = ::accept(listener, nullptr, nullptr);
    if (wire < 0)
        return fail("accept");
    ::close(listener);
    ::unlink(socketPath.c_str());

    std::vector<unsigned char> bytes;
    std::vector<Read> reads;
    for (;;) {
        unsigned char buffer[4096];
        const ssize_t got = ::read(wire, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail("read");
        if (got == 0)
            break;
        const auto now = Clock::now();
        bytes.insert(bytes.end(), buffer, buffer + got);
        reads.push_back({now, std::size_t(got)});
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    std::FILE* times = std::fopen(argv[3], "w");
    if (!out || !times)
        return fail("cannot write the results");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    const auto first = reads.empty() ? Clock::time_point{} : reads.front().at;
    for (const Read& r : reads) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(r.at - first);
        std::fprintf(times, "%lld %zu\n", static_cast<long long>(us.count()), r.count);
    }
    const bool written = std::fclose(out) == 0;
    return std::fclose(times) == 0 && written ? 0 : fail("cannot write the results");
}
