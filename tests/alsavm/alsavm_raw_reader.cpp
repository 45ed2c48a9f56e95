// Reads what arrives at a raw MIDI device (a virmidi card's /dev/snd/midiC*D*)
// and writes it to OUT: COUNT bytes, or everything up to and including the
// first occurrence of MARKER (hex). Creates the file READY once the device is
// open, so that a sender started after that cannot be missed.
//
// usage: alsavm_raw_reader DEVICE OUT READY (--bytes COUNT | --until HEX) SECONDS
// Exit status 0 when the bytes came within SECONDS, 1 otherwise (what did
// come is written all the same), 2 for wrong arguments.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool parseHex(const char* text, std::vector<unsigned char>& bytes)
{
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (*p != ' ')
            digits += *p;
    if (digits.empty() || digits.size() % 2)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end)
            return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t count = 0;
    std::vector<unsigned char> marker;
    const bool byCount = argc == 7 && std::strcmp(argv[4], "--bytes") == 0;
    const bool byMarker = argc == 7 && std::strcmp(argv[4], "--until") == 0;
    if ((!byCount && !byMarker) || (byMarker && !parseHex(argv[5], marker))) {
        std::fputs("usage: alsavm_raw_reader DEVICE OUT READY (--bytes COUNT | --until HEX) "
                   "SECONDS\n",
                   stderr);
        return 2;
    }
    if (byCount)
        count = std::strtoul(argv[5], nullptr, 10);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[6]));

    const int device = ::open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0) {
        std::fprintf(stderr, "alsavm_raw_reader: cannot open %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    // The first read starts the input: a virmidi port passes events on only
    // to a reader whose input has started.
    std::vector<unsigned char> got;
    unsigned char first[4096];
    if (const ssize_t n = ::read(device, first, sizeof first); n > 0)
        got.assign(first, first + n);
    if (std::FILE* ready = std::fopen(argv[3], "w"))
        std::fclose(ready);

    auto complete = [&] {
        if (byCount)
            return got.size() >= count;
        return std::search(got.begin(), got.end(), marker.begin(), marker.end()) != got.end();
    };
    bool inTime = true;
    while (!complete()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            inTime = false;
            break;
        }
        pollfd p{device, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        unsigned char buffer[4096];
        const ssize_t n = ::read(device, buffer, sizeof buffer);
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(got.data(), 1, got.size(), out) != got.size() || std::fclose(out)) {
        std::fprintf(stderr, "alsavm_raw_reader: cannot write %s\n", argv[2]);
        return 1;
    }
    if (!complete()) {
        std::fprintf(stderr, "alsavm_raw_reader: %s %zu bytes %s\n", argv[1], got.size(),
                     inTime ? "before the device failed" : "before the time-out");
        return 1;
    }
    return 0;
}
