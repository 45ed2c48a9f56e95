// korvan-tool over scripted MIDI back ends instead of the machine's, so that
// the port commands' decisions show without a sequencer or a server:
//
//   scripted-tool [--backend SPEC]... -- ARGUMENTS
//
// Each SPEC is one back end, in listing order: settings KEY=VALUE separated
// by ';'
//   ports=A,B     the ports it lists
//   reason=TEXT   why it cannot be asked (unavailableReason)
//   list=hang     ports() waits until the process ends
//   open=hang     open() waits until the process ends
//   take=N        send() takes N messages, then waits until interrupted
//   lose=N        send() takes N messages, then finds the destination gone
//                 (NoDevice)
//   drain=hang    drain() waits until interrupted
//   drain=gone    drain() finds the destination gone (NoDevice)
//   gone=CODE     once drain() has returned, the destination is gone: status()
//                 and later drains answer CODE (68 gone, 77 connection removed)
//   settle=MS     how long its server may still list a receiver that has died
//                 (destinationSettle); 0 unless given
//   trace=calls   drain() and status() say "scripted: drain", "scripted: status"
// What it does is said on standard error: "scripted: sent F0 .. F7" for each
// message taken, "scripted: waiting in list|open|send|drain" as a wait begins.

#include "midihost/PortBackend.h"
#include "tool/Tool.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace korvan;

namespace {

struct Script {
    QStringList ports;
    std::string reason;
    bool listHangs = false;
    bool openHangs = false;
    int take = -1; // messages send() takes before it waits; -1 for all
    int lose = -1; // messages send() takes before the destination goes; -1 for all
    bool drainHangs = false;
    bool drainFindsGone = false;
    MidiResult goneAfterDrain = MidiError::NoError;
    std::chrono::milliseconds settle{0};
    bool traceCalls = false;
};

void announce(const char* what)
{
    std::fprintf(stderr, "scripted: waiting in %s\n", what);
    std::fflush(stderr);
}

[[noreturn]] void waitForever(const char* where)
{
    announce(where);
    std::mutex mutex;
    std::unique_lock lock(mutex);
    for (;;)
        std::condition_variable().wait(lock);
}

class ScriptedConnection : public PortConnection {
public:
    explicit ScriptedConnection(const Script& script) : m_script(script) {}

    MidiResult send(const std::uint8_t* data, std::size_t length) override
    {
        if (m_script.take >= 0 && m_taken == m_script.take)
            return waitForInterrupt("send");
        if (m_script.lose >= 0 && m_taken == m_script.lose)
            return MidiError::NoDevice;
        ++m_taken;
        QByteArray hex =
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)).toHex(' ').toUpper();
        std::fprintf(stderr, "scripted: sent %s\n", hex.constData());
        return MidiError::NoError;
    }
    MidiResult drain() override
    {
        trace("drain");
        if (m_script.drainHangs)
            return waitForInterrupt("drain");
        if (m_script.drainFindsGone)
            return MidiError::NoDevice;
        const MidiResult now = m_drained ? m_script.goneAfterDrain : MidiError::NoError;
        m_drained = true;
        return now;
    }
    void interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_wake.notify_all();
    }
    void resume() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = false;
    }
    MidiResult status() override
    {
        trace("status");
        return m_drained ? m_script.goneAfterDrain : MidiError::NoError;
    }

private:
    void trace(const char* call)
    {
        if (m_script.traceCalls) {
            std::fprintf(stderr, "scripted: %s\n", call);
            std::fflush(stderr);
        }
    }
    MidiResult waitForInterrupt(const char* where)
    {
        announce(where);
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_interrupted; });
        return MidiError::NotReady;
    }

    Script m_script;
    int m_taken = 0;
    bool m_drained = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
};

class ScriptedBackend : public PortBackend {
public:
    explicit ScriptedBackend(Script script) : m_script(std::move(script)) {}

    std::vector<PortInfo> ports() override
    {
        if (m_script.listHangs)
            waitForever("list");
        std::vector<PortInfo> list;
        for (const QString& name : m_script.ports)
            list.push_back({name.toStdString(), name.toStdString()});
        return list;
    }
    std::unique_ptr<PortConnection> open(const PortInfo&, MidiResult& result) override
    {
        if (m_script.openHangs)
            waitForever("open");
        result = MidiError::NoError;
        return std::make_unique<ScriptedConnection>(m_script);
    }
    std::string unavailableReason() override { return m_script.reason; }
    std::chrono::milliseconds destinationSettle() override { return m_script.settle; }

private:
    Script m_script;
};

Script parseScript(const QString& spec)
{
    Script script;
    for (const QString& setting : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = setting.section(QLatin1Char('='), 0, 0);
        const QString value = setting.section(QLatin1Char('='), 1);
        if (key == QLatin1String("ports"))
            script.ports = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (key == QLatin1String("reason"))
            script.reason = value.toStdString();
        else if (key == QLatin1String("list"))
            script.listHangs = value == QLatin1String("hang");
        else if (key == QLatin1String("open"))
            script.openHangs = value == QLatin1String("hang");
        else if (key == QLatin1String("take"))
            script.take = value.toInt();
        else if (key == QLatin1String("lose"))
            script.lose = value.toInt();
        else if (key == QLatin1String("drain")) {
            script.drainHangs = value == QLatin1String("hang");
            script.drainFindsGone = value == QLatin1String("gone");
        } else if (key == QLatin1String("gone"))
            script.goneAfterDrain = static_cast<MidiResult>(value.toUInt());
        else if (key == QLatin1String("settle"))
            script.settle = std::chrono::milliseconds{value.toInt()};
        else if (key == QLatin1String("trace"))
            script.traceCalls = value == QLatin1String("calls");
    }
    return script;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Script> scripts;
    int k = 1;
    for (; k < argc && std::string(argv[k]) != "--"; ++k) {
        if (std::string(argv[k]) == "--backend" && k + 1 < argc)
            scripts.push_back(parseScript(QString::fromLocal8Bit(argv[++k])));
    }
    ToolContext context;
    context.midiBackends = [scripts] {
        std::vector<std::unique_ptr<PortBackend>> backends;
        for (const Script& script : scripts)
            backends.push_back(std::make_unique<ScriptedBackend>(script));
        return backends;
    };
    // "--" stands where the program's name would.
    if (k == argc)
        return 1;
    return runToolMain(argc - k, argv + k, context);
}
