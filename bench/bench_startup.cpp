// Start-up of the editor beside a bare Qt Widgets window, on a private Xvfb
// server: the time from starting the program to its first top-level window
// being mapped (for the editor that may be the box that comes before its
// main window), and the process's private resident memory (RssAnon) once it
// has settled. Runs alternate between the two programs, first with a private
// JACK server (dummy driver) offering one MIDI input port, then with no JACK
// server at all, where the editor's first window is its box and the same box
// shown by a bare program is measured beside it. With --tool, korvan-tool's
// telegram and check on a small line file, beside a bare C++ program: the
// whole process, wall-clock and CPU time, in alternation, without X. Prints
// one JSON object.
//
//   bench_startup --editor PATH --bare PATH [--runs N] [--settle MS]
//                 [--tool PATH --bare-program PATH --line-file FILE [--tool-runs N]]

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    std::exit(1);
}

// Starts `argv` with our environment, its output thrown away.
pid_t spawn(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

bool exited(pid_t pid, int* status = nullptr)
{
    int s = 0;
    const pid_t r = waitpid(pid, &s, WNOHANG);
    if (status)
        *status = s;
    return r == pid;
}

// SIGTERM, and SIGKILL only after 20 s: a JACK server killed outright keeps
// its slot in JACK's registry of servers.
void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 2000; ++i) {
        if (exited(pid))
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int runToEnd(const std::vector<std::string>& argv)
{
    const pid_t pid = spawn(argv);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Program {
    std::string key;
    std::vector<std::string> argv;
};

// One run of a program that ends by itself: its wall-clock and CPU time.
struct ProcessTime {
    double wallMs = 0;
    double cpuMs = 0;
};

ProcessTime timeToEnd(const std::vector<std::string>& argv)
{
    const auto start = Clock::now();
    const pid_t pid = spawn(argv);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(argv[0] + " " + argv.back() + " did not succeed");
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {wall, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// The tool's commands that need no MIDI port, and the bare program, in turn,
// each round starting one further on, after unrecorded rounds that fill the
// file cache.
std::string measureTool(const std::string& tool, const std::string& bareProgram,
                        const std::string& lineFile, int runs)
{
    const std::vector<Program> programs = {{"bare", {bareProgram, lineFile}},
                                           {"telegram", {tool, "telegram", lineFile, "1"}},
                                           {"check", {tool, "check", lineFile}}};
    std::vector<std::vector<ProcessTime>> samples(programs.size());
    for (int run = -10; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t which = (k + std::size_t(run + 10)) % programs.size();
            const ProcessTime t = timeToEnd(programs[which].argv);
            if (run >= 0)
                samples[which].push_back(t);
        }
    }
    std::ostringstream out;
    out << "{\"runs\": " << runs;
    for (std::size_t k = 0; k < programs.size(); ++k) {
        for (const bool cpu : {false, true}) {
            out << ", \"" << programs[k].key << (cpu ? "_cpu_ms" : "_ms") << "\": [";
            for (std::size_t i = 0; i < samples[k].size(); ++i)
                out << (i ? ", " : "") << std::fixed << std::setprecision(3)
                    << (cpu ? samples[k][i].cpuMs : samples[k][i].wallMs);
            out << ']';
        }
    }
    out << '}';
    return out.str();
}

long rssAnonKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::strtol(line.c_str() + 8, nullptr, 10);
    }
    return -1;
}

class XServer {
public:
    XServer()
    {
        for (int n = 90; n < 200 && m_display.empty(); ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (!std::filesystem::exists(lock) && !std::filesystem::exists(socket))
                m_display = ":" + std::to_string(n);
        }
        if (m_display.empty())
            fail("no free X display");
        m_pid = spawn({"Xvfb", m_display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        const auto deadline = Clock::now() + 15s;
        while (Clock::now() < deadline) {
            m_connection = xcb_connect(m_display.c_str(), nullptr);
            if (!xcb_connection_has_error(m_connection))
                break;
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            std::this_thread::sleep_for(20ms);
        }
        if (!m_connection)
            fail("Xvfb did not start");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        setenv("DISPLAY", m_display.c_str(), 1);
    }
    ~XServer()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        stop(m_pid);
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits for a top-level window (a child of the root that is no pop-up)
    // to be mapped. False on timeout or when `pid` ends first.
    bool waitForMap(pid_t pid, Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped =
                    (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                    reinterpret_cast<xcb_map_notify_event_t*>(event)->event == m_root &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return true;
            }
            if (xcb_connection_has_error(m_connection))
                fail("lost the X server");
            if (exited(pid))
                return false;
            poll(&fd, 1, 5);
        }
        return false;
    }

private:
    std::string m_display;
    pid_t m_pid = -1;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

// A JACK server of our own (dummy driver) with jack_midi_dump as the client
// whose input port the editor finds.
class JackServer {
public:
    explicit JackServer(const std::string& name) : m_name(name)
    {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        m_jackd = spawn({"jackd", "-n", m_name, "--no-realtime", "-d", "dummy", "-p", "1024"});
        if (runToEnd({"jack_wait", "-w", "-t", "10", "-s", m_name}) != 0)
            fail("the JACK server did not start");
        m_dump = spawn({"jack_midi_dump", "bench-rx"});
        const auto deadline = Clock::now() + 10s;
        while (runToEnd({"sh", "-c", "jack_lsp | grep -qx bench-rx:input"}) != 0) {
            if (Clock::now() > deadline)
                fail("the receiver's port did not appear");
            std::this_thread::sleep_for(50ms);
        }
    }
    ~JackServer()
    {
        // The server first: stopped after a killed client it would keep that
        // client's shared memory.
        stop(m_jackd);
        stop(m_dump);
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
            const std::string file = entry.path().filename().string();
            if (file.find("_" + m_name + "_") != std::string::npos)
                std::filesystem::remove(entry.path());
        }
    }

private:
    std::string m_name;
    pid_t m_jackd = -1;
    pid_t m_dump = -1;
};

struct Sample {
    double millis;
    long rssKiB;
};

std::optional<Sample> measure(XServer& x, const std::vector<std::string>& program,
                              std::chrono::milliseconds settle)
{
    x.drain();
    const auto start = Clock::now();
    const pid_t pid = spawn(program);
    if (!x.waitForMap(pid, 30s)) {
        stop(pid);
        return std::nullopt;
    }
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(settle);
    const long rss = rssAnonKiB(pid);
    stop(pid);
    return Sample{millis, rss};
}

std::string series(const std::vector<Sample>& samples, bool millis)
{
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i)
            out << ", ";
        if (millis)
            out << std::fixed << std::setprecision(2) << samples[i].millis;
        else
            out << samples[i].rssKiB;
    }
    out << ']';
    return out.str();
}

// Runs the programs in turn, each round starting one further on, after one
// unrecorded round that fills the file cache.
std::string measureAll(XServer& x, const std::vector<Program>& programs, int runs,
                       std::chrono::milliseconds settle)
{
    std::vector<std::vector<Sample>> samples(programs.size());
    for (int run = -1; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t which = (k + std::size_t(run + 1)) % programs.size();
            const std::optional<Sample> s = measure(x, programs[which].argv, settle);
            if (!s)
                fail(programs[which].argv[0] + " mapped no window");
            if (run >= 0)
                samples[which].push_back(*s);
        }
    }
    std::ostringstream out;
    out << '{';
    for (std::size_t k = 0; k < programs.size(); ++k) {
        out << (k ? ", " : "") << '"' << programs[k].key << "_ms\": " << series(samples[k], true)
            << ", \"" << programs[k].key << "_rss_anon_kib\": " << series(samples[k], false);
    }
    out << '}';
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    std::string editor, bare, tool, bareProgram, lineFile;
    int runs = 9;
    int toolRuns = 200;
    std::chrono::milliseconds settle{500};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--editor")
            editor = argv[i + 1];
        else if (option == "--bare")
            bare = argv[i + 1];
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--tool")
            tool = argv[i + 1];
        else if (option == "--bare-program")
            bareProgram = argv[i + 1];
        else if (option == "--line-file")
            lineFile = argv[i + 1];
        else if (option == "--tool-runs")
            toolRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--settle")
            settle = std::chrono::milliseconds(std::max(0, std::atoi(argv[i + 1])));
        else
            fail("unknown option " + option);
    }
    const bool windows = !editor.empty() && !bare.empty();
    const bool tools = !tool.empty() && !bareProgram.empty() && !lineFile.empty();
    if (!windows && !tools)
        fail("usage: bench_startup [--editor PATH --bare PATH [--runs N] [--settle MS]]\n"
             "                     [--tool PATH --bare-program PATH --line-file FILE "
             "[--tool-runs N]]");
    // The processes alone first, before any server runs beside them.
    const std::string toolTimes =
        tools ? measureTool(tool, bareProgram, lineFile, toolRuns) : std::string("null");
    std::string withJack = "null", withoutJack = "null";
    if (windows) {
        editor = std::filesystem::absolute(editor);
        bare = std::filesystem::absolute(bare);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        XServer x;
        const std::string tag = std::to_string(getpid());
        {
            JackServer jack("korvan-startup-" + tag);
            withJack = measureAll(x, {{"editor", {editor}}, {"bare", {bare}}}, runs, settle);
        }
        // A server name that nothing answers to: no JACK ports at all.
        setenv("JACK_DEFAULT_SERVER", ("korvan-startup-none-" + tag).c_str(), 1);
        // Here the editor's first window is its "No MIDI devices detected."
        // box: the same box alone is measured too.
        withoutJack =
            measureAll(x, {{"editor", {editor}}, {"bare", {bare}}, {"bare_box", {bare, "--box"}}},
                       runs, settle);
    }
    std::printf("{\"runs\": %d, \"settle_ms\": %lld, \"with_jack\": %s, \"without_jack\": %s, "
                "\"tool\": %s}\n",
                runs, static_cast<long long>(settle.count()), withJack.c_str(), withoutJack.c_str(),
                toolTimes.c_str());
    return 0;
}
