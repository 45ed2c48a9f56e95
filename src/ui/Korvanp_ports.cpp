// The window's side of the MIDI output: the port list, the enabling of the
// send controls, the port switch and the send command. Errors of the port
// component are not caught here; they end the handler and reach the guard.
//
// Beyond start-up the window never waits for the MIDI system: a switch opens
// the new port in the background and finishes when the answer comes (a send
// made meanwhile goes out with that answer); the list follows the ports that
// come and go, and a port that goes is waited for until it comes back; the
// port the user last chose is remembered between runs.
#include "ui/Korvanp.h"

#include "lines/LineTable.h"
#include "midi/MidiMessages.h"
#include "midi/MidiOut.h"
#include "send/SendTelegram.h"

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace korvan::ui {

namespace {

// Each entry keeps the port's name as the system reported it. The list shows
// it decoded as UTF-8, and the lookup gets back exactly those bytes, also
// when they are no valid UTF-8 (a name in another code page).
constexpr int PortNameRole = Qt::UserRole;

// How long the window gathers the system's notices before it lists the
// ports again: a client that comes or goes brings several at once.
constexpr int PortNoticeDelayMs = 100;

const QString SettingsKey = QStringLiteral("midi/outputPort");

std::string selectedPortName(const QComboBox& list)
{
    const QByteArray name = list.currentData(PortNameRole).toByteArray();
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

QString shownName(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QByteArray nameBytes(const std::string& name)
{
    return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The user's settings file of the editor, where the system keeps them
// (~/.config/korvan/korvan-editor.conf on Linux); empty when there is no
// such place.
QString settingsPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? folder : folder + QStringLiteral("/korvan/korvan-editor.conf");
}

// True when `path` names something that exists and is no regular file
// (after links). Qt would open it as a file: a FIFO blocks that open until
// someone writes to it, a device is read without end.
bool specialFile(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The user's settings, or none when the file cannot be used; then the editor
// runs without remembering, and says so once. The file is checked before Qt
// opens it, as is the lock file that Qt takes beside it when writing. The
// one file named here is the only one read: no organisation-wide or system
// file comes in beside it.
std::unique_ptr<QSettings> userSettings()
{
    const QString path = settingsPath();
    if (path.isEmpty())
        return nullptr;
    for (const QString& file : {path, path + QStringLiteral(".lock")}) {
        if (!specialFile(file))
            continue;
        static QString toldOf;
        if (toldOf != file) {
            toldOf = file;
            qWarning().noquote() << QStringLiteral("korvan-editor: %1 is not a regular file; "
                                                   "the chosen port is not remembered.")
                                        .arg(file);
        }
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace

std::string rememberedPort()
{
    const auto settings = userSettings();
    return settings ? settings->value(SettingsKey).toByteArray().toStdString() : std::string();
}

void rememberPort(const std::string& name)
{
    const auto settings = userSettings();
    if (!settings)
        return;
    settings->setValue(SettingsKey, nameBytes(name));
    settings->sync();
}

// The system tells of port changes from its own threads; this passes them
// on to the window for as long as the window exists.
struct TForm01::PortNotices {
    std::mutex mutex;
    QTimer* timer = nullptr;
};

void TForm01::watchPorts(MidiSystem& midiSystem)
{
    m_portsChanged = new QTimer(this);
    m_portsChanged->setSingleShot(true);
    m_portsChanged->setInterval(PortNoticeDelayMs);
    connect(m_portsChanged, &QTimer::timeout, this, handler(&TForm01::portsChanged));
    m_portNotices = std::make_shared<PortNotices>();
    m_portNotices->timer = m_portsChanged;
    midiSystem.midiOutWatch([notices = std::weak_ptr<PortNotices>(m_portNotices)] {
        if (const auto n = notices.lock()) {
            std::lock_guard lock(n->mutex);
            if (n->timer)
                QMetaObject::invokeMethod(n->timer, qOverload<>(&QTimer::start),
                                          Qt::QueuedConnection);
        }
    });
    MidiOutput1->setOnSendFailed([this](TMidiOutput*, MidiResult code) { sendFailed(code); });
}

void TForm01::stopWatchingPorts()
{
    if (m_portNotices) {
        std::lock_guard lock(m_portNotices->mutex);
        m_portNotices->timer = nullptr;
    }
}

void TForm01::sendFailed(int code)
{
    // The bytes were handed over but did not go out: never a silent success.
    m_prompts.defaultError(MidiOutput1->ErrorTextOf(static_cast<MidiResult>(code)));
}

void TForm01::portSteps()
{
    cmbOutput->clear();
    if (MidiOutput1->PortCount() == 0) {
        m_prompts.information("No MIDI devices detected.");
        MidiOutput1->setOpenSucceeded(false);
        return;
    }
    const std::string remembered = rememberedPort();
    int first = 0;
    try {
        for (int k = 0; k < MidiOutput1->PortCount(); ++k) {
            MidiOutput1->setDeviceID(k);
            const std::string& name = MidiOutput1->ProductName();
            cmbOutput->addItem(shownName(name), nameBytes(name));
            m_knownPorts.push_back(name);
            // The port the user chose in an earlier run comes first.
            if (!remembered.empty() && name == remembered)
                first = k;
        }
    } catch (...) {
        // The list selects the first entry appended by itself; a listing that
        // fails leaves no entry selected.
        cmbOutput->setCurrentIndex(-1);
        throw;
    }
    // Only the user's choice is bound to cmbOutputChange: this fires nothing.
    cmbOutput->setCurrentIndex(first);
    m_chosenPort = selectedPortName(*cmbOutput);
    OpenDevs();
    m_portWasOpen = !MidiOutput1->PortClosed();
}

void TForm01::enablingStep()
{
    const bool portOpen = MidiOutput1->OpenSucceeded();
    setSendControls(portOpen);
    cmbOutput->setEnabled(portOpen);
}

void TForm01::setSendControls(bool enabled)
{
    B_SendText->setEnabled(enabled);
    SendMIDI1->setEnabled(enabled);
}

void TForm01::OpenDevs()
{
    // Names are whole and tagged apart by the system, so each entry leads to
    // its own port.
    MidiOutput1->setProductName(selectedPortName(*cmbOutput));
    // A failed open has shown its warning and left OpenSucceeded false.
    MidiOutput1->OpenPort();
}

void TForm01::CloseDevs()
{
    // An open still under way is closed again as soon as it opens.
    if (MidiOutput1->OpenSucceeded() || MidiOutput1->openPending())
        MidiOutput1->ClosePort();
}

void TForm01::cmbOutputChange()
{
    const std::string name = selectedPortName(*cmbOutput);
    m_userChosePort = true;
    m_chosenPort = name;
    rememberPort(name);
    setCursor(Qt::WaitCursor);
    CloseDevs();
    // The answer to the open under way starts this one.
    if (MidiOutput1->openPending()) {
        m_wantedPort = name;
        return;
    }
    startSwitch(name);
}

void TForm01::startSwitch(const std::string& name)
{
    // Back to the default also when the switch fails, before its error box.
    auto restoreCursor = qScopeGuard([this] { unsetCursor(); });
    MidiOutput1->setProductName(name);
    MidiOutput1->openPortLater([this](bool opened) {
        m_switchOpened = opened;
        handler (&TForm01::switchDone)();
    });
    restoreCursor.dismiss();
}

void TForm01::switchDone()
{
    if (m_wantedPort) {
        const std::string name = *std::exchange(m_wantedPort, std::nullopt);
        CloseDevs();
        startSwitch(name);
        return;
    }
    unsetCursor();
    // A port picked in place of one that had gone: the gone one leaves the
    // list.
    fillPortList(m_knownPorts, m_chosenPort);
    // A port that works again after one had gone brings sending back; a
    // failed switch leaves the controls as they were.
    if (m_switchOpened) {
        m_portWasOpen = true;
        setSendControls(true);
        cmbOutput->setEnabled(true);
    }
}

void TForm01::fillPortList(const std::vector<std::string>& names, const std::string& selected)
{
    const QSignalBlocker blocker(cmbOutput);
    cmbOutput->clear();
    int current = -1;
    for (const std::string& name : names) {
        if (name == selected)
            current = cmbOutput->count();
        cmbOutput->addItem(shownName(name), nameBytes(name));
    }
    // The chosen port has gone: it stays in the list, said to be gone, until
    // the user picks another or it comes back.
    if (!selected.empty() && current < 0) {
        current = cmbOutput->count();
        cmbOutput->addItem(shownName(selected) + QStringLiteral(" (gone)"), nameBytes(selected));
    }
    cmbOutput->setCurrentIndex(current);
}

void TForm01::portsChanged()
{
    const std::vector<std::string> names = MidiOutput1->portNames();
    const std::vector<std::string> before = std::exchange(m_knownPorts, names);
    const auto appeared = [&](const std::string& name) {
        return !name.empty() && contains(names, name) && !contains(before, name);
    };
    fillPortList(names, m_chosenPort);

    if (!MidiOutput1->PortClosed() && !contains(names, MidiOutput1->ProductName())) {
        // The open port has gone: say so now, not at the next send, and wait
        // for that same port to come back.
        MidiOutput1->ClosePort();
        setSendControls(false);
    }
    if (MidiOutput1->openPending())
        return;
    // A port opens on its own only where no choice of the user's stands in
    // its way: any other port that appears is only listed.
    const std::string remembered = rememberedPort();
    if (!m_userChosePort && appeared(remembered) &&
        (MidiOutput1->PortClosed() || MidiOutput1->ProductName() != remembered)) {
        CloseDevs();
        openOnItsOwn(remembered);
    } else if (MidiOutput1->PortClosed() && appeared(m_chosenPort)) {
        openOnItsOwn(m_chosenPort);
    } else if (MidiOutput1->PortClosed() && !m_portWasOpen) {
        // None was open yet in this run: the first new one, as start-up
        // would have opened it.
        const auto first = std::find_if(names.begin(), names.end(), appeared);
        if (first != names.end())
            openOnItsOwn(*first);
    }
}

void TForm01::openOnItsOwn(const std::string& name)
{
    m_chosenPort = name;
    fillPortList(m_knownPorts, name);
    MidiOutput1->setProductName(name);
    MidiOutput1->openPortLater([this](bool opened) {
        m_switchOpened = opened;
        handler (&TForm01::switchDone)();
    });
}

namespace {

// A hex run whose bytes form no complete MIDI message is refused whole by
// the port; say where and why in the user's terms before anything is sent.
void refuseIncompleteRun(const LineTable& table, int firstLine, const std::vector<Byte>& run)
{
    std::vector<MidiMessage> messages;
    std::size_t offset = 0;
    const MidiResult framed = frameMidiMessages(run.data(), run.size(), messages, offset);
    if (framed == MidiError::NoError)
        return;
    std::string where;
    if (const std::optional<HexRunPlace> place = hexRunPlace(table, firstLine, offset))
        where = "Line " + std::to_string(place->line) + ", column " +
                std::to_string(place->column) + ": ";
    throw EmidioutputError(where + framingProblem(framed, run.at(offset)) +
                           ". A hex run must form complete MIDI messages; nothing was sent.");
}

} // namespace

void TForm01::SendTextToMIDI()
{
    const bool hex = CHex->isChecked();
    const std::vector<Byte> telegram = storeAndBuildTelegram(m_lines, hex);
    if (hex)
        refuseIncompleteRun(m_lines.lineTable(), m_lines.CurrentLine(), telegram);
    // At most TelegramCapacity bytes: the builder raises the range error
    // before a longer run gets here.
    if (!telegram.empty())
        MidiOutput1->SendLongMessage(telegram.data(), static_cast<std::uint16_t>(telegram.size()));
}

} // namespace korvan::ui
