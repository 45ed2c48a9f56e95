// The window's side of the MIDI output: the port list, the enabling of the
// send controls, the port switch and the send command. Errors of the port
// component are not caught here; they end the handler and reach the guard.
//
// Beyond start-up the window never waits for the MIDI system: a switch opens
// the new port in the background and finishes when the answer comes; the
// list follows the ports that come and go; the port the user last chose is
// remembered between runs.
#include "ui/Korvanp.h"

#include "midi/MidiOut.h"
#include "send/SendTelegram.h"

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// The user's settings of the editor, where the system keeps them
// (~/.config/korvan/korvan-editor.conf on Linux).
std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("korvan"), QStringLiteral("korvan-editor"));
}

} // namespace

std::string rememberedPort()
{
    return userSettings()->value(SettingsKey).toByteArray().toStdString();
}

void rememberPort(const std::string& name)
{
    const auto settings = userSettings();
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
    m_prompts.defaultError(
        QString::fromStdString(MidiOutput1->ErrorTextOf(static_cast<MidiResult>(code))));
}

void TForm01::portSteps()
{
    cmbOutput->clear();
    if (MidiOutput1->PortCount() == 0) {
        m_prompts.information(QStringLiteral("No MIDI devices detected."));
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
    OpenDevs();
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
    // A port that works again after one had gone brings sending back; a
    // failed switch leaves the controls as they were.
    if (m_switchOpened)
        setSendControls(true);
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
    const bool appeared = std::any_of(names.begin(), names.end(), [this](const std::string& n) {
        return !contains(m_knownPorts, n);
    });
    m_knownPorts = names;
    const std::string selected = selectedPortName(*cmbOutput);
    fillPortList(names, selected);

    const bool portOpen = !MidiOutput1->PortClosed();
    if (portOpen && !contains(names, MidiOutput1->ProductName())) {
        // The open port has gone: say so now, not at the next send.
        MidiOutput1->ClosePort();
        setSendControls(false);
    }
    if (MidiOutput1->openPending() || names.empty())
        return;
    const std::string remembered = rememberedPort();
    const bool rememberedHere = !remembered.empty() && contains(names, remembered);
    if (MidiOutput1->PortClosed()) {
        // As start-up would: the remembered port, or else the first.
        if (appeared)
            openOnItsOwn(rememberedHere ? remembered : names.front());
    } else if (!m_userChosePort && rememberedHere && MidiOutput1->ProductName() != remembered) {
        CloseDevs();
        openOnItsOwn(remembered);
    }
}

void TForm01::openOnItsOwn(const std::string& name)
{
    fillPortList(m_knownPorts, name);
    MidiOutput1->setProductName(name);
    MidiOutput1->openPortLater([this](bool opened) {
        if (opened) {
            setSendControls(true);
            cmbOutput->setEnabled(true);
        }
    });
}

void TForm01::SendTextToMIDI()
{
    const std::vector<Byte> telegram = storeAndBuildTelegram(m_lines, CHex->isChecked());
    // At most TelegramCapacity bytes: the builder raises the range error
    // before a longer run gets here.
    if (!telegram.empty())
        MidiOutput1->SendLongMessage(telegram.data(), static_cast<std::uint16_t>(telegram.size()));
}

} // namespace korvan::ui
