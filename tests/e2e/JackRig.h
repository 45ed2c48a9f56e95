#pragma once

// A JACK server of our own with the dummy driver, and jack_midi_dump as a
// receiving client nobody here wrote. The including test defines KORVAN_TOOL,
// the korvan-tool that lists the ports.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>

namespace korvan::test {

// Ticks every 20 ms while it exists and keeps the longest time the event
// loop went without running, to show that nothing blocked it.
class EventLoopWatch {
public:
    EventLoopWatch()
    {
        m_clock.start();
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_lastTick);
            m_lastTick = m_clock.elapsed();
        });
        m_ticker.start(20);
    }

    qint64 longestGap() const { return m_longestGap; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};

inline constexpr int Timeout = 10000;

inline QString uniqueName(const char* what)
{
    static int serial = 0;
    return QStringLiteral("korvan-%1-%2-%3")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid())
        .arg(++serial);
}

// A child that outlives a crashed test would keep its JACK server running.
inline void dieWithUs(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The events that jack_midi_dump has printed, one byte array each.
inline QList<QByteArray> dumpedEvents(const QByteArray& output)
{
    QList<QByteArray> events;
    for (const QByteArray& line : output.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        QByteArray event;
        // The bytes come first as hex pairs; a note on is followed by its
        // description in words.
        for (const QByteArray& word : line.mid(colon + 1).simplified().split(' ')) {
            bool ok = false;
            const int value = word.toInt(&ok, 16);
            if (word.size() != 2 || !ok)
                break;
            event.append(char(value));
        }
        events << event;
    }
    return events;
}

// A further receiving client, jack_midi_dump under the given client name, on
// the server that the running JackRig set up.
class Receiver {
public:
    explicit Receiver(QString name) : m_name(std::move(name)) {}
    ~Receiver() { stop(); }

    QString port() const { return m_name + QStringLiteral(":input"); }
    bool start();
    void stop();
    QList<QByteArray> received()
    {
        m_output += m_dump.readAllStandardOutput();
        return dumpedEvents(m_output);
    }

private:
    QString m_name;
    QProcess m_dump;
    QByteArray m_output;
};

// A JACK server of our own with the dummy driver, and jack_midi_dump as the
// receiving client. Both are stopped when this goes away.
class JackRig {
public:
    QString server = uniqueName("server");
    QString receiver = uniqueName("rx");
    QString receiverPort() const { return receiver + QStringLiteral(":input"); }

    QProcess jackd;
    QProcess dump;

    // With `withReceiver` false the server has no MIDI input to list.
    bool start(bool withReceiver = true)
    {
        // libjack reads the server's name from here, in this process and in
        // every child we start.
        qputenv("JACK_DEFAULT_SERVER", server.toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        jackd.setProcessChannelMode(QProcess::MergedChannels);
        dieWithUs(jackd);
        dieWithUs(dump);
        jackd.start(QStringLiteral("jackd"),
                    {QStringLiteral("-n"), server, QStringLiteral("--no-realtime"),
                     QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-p"),
                     QStringLiteral("1024")});
        if (!jackd.waitForStarted(Timeout))
            return false;
        QProcess wait;
        wait.start(QStringLiteral("jack_wait"),
                   {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("10"),
                    QStringLiteral("-s"), server});
        if (!wait.waitForFinished(Timeout + 2000) || wait.exitCode() != 0)
            return false;
        if (!withReceiver)
            return true;
        dump.start(QStringLiteral("jack_midi_dump"), {receiver});
        if (!dump.waitForStarted(Timeout))
            return false;
        return waitForPort(receiverPort());
    }

    static QString ports()
    {
        QProcess tool;
        tool.start(QStringLiteral(KORVAN_TOOL), {QStringLiteral("ports")});
        tool.waitForFinished(Timeout);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    static bool waitForPort(const QString& name)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < Timeout) {
            if (ports().contains(QLatin1Char('\t') + name + QLatin1Char('\n')))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The events jack_midi_dump has printed so far, one byte array each.
    QList<QByteArray> received()
    {
        m_output += dump.readAllStandardOutput();
        return dumpedEvents(m_output);
    }

    // Stops or continues the server as a debugger or a frozen machine would.
    void pause(bool paused) { ::kill(pid_t(jackd.processId()), paused ? SIGSTOP : SIGCONT); }

    // A JACK server killed outright keeps its slot in JACK's server
    // registry, and once its few slots are taken no server starts on the
    // machine any more: give it time to end by itself.
    static void stop(QProcess& p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(Timeout)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    }

    ~JackRig()
    {
        stop(dump);
        stop(jackd);
        removeLeftovers();
    }

    // Even a server that ends cleanly leaves its semaphore files behind in
    // /dev/shm; with a name of its own per run they would pile up.
    void removeLeftovers() const
    {
        if (jackd.state() != QProcess::NotRunning)
            return;
        QDir shm(QStringLiteral("/dev/shm"));
        const QStringList leftovers =
            shm.entryList({QStringLiteral("jack_sem.*_") + server + QStringLiteral("_*"),
                           QStringLiteral("jack_") + server + QStringLiteral("_*")},
                          QDir::Files | QDir::System);
        for (const QString& name : leftovers)
            shm.remove(name);
    }

private:
    QByteArray m_output;
};

inline bool Receiver::start()
{
    dieWithUs(m_dump);
    m_dump.start(QStringLiteral("jack_midi_dump"), {m_name});
    return m_dump.waitForStarted(Timeout) && JackRig::waitForPort(port());
}

inline void Receiver::stop()
{
    JackRig::stop(m_dump);
}

} // namespace korvan::test
