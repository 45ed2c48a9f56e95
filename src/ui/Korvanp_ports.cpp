// The window's side of the MIDI output: the port list, the enabling of the
// send controls, the port switch and the send command. Errors of the port
// component are not caught here; they end the handler and reach the guard.
#include "ui/Korvanp.h"

#include "midi/MidiOut.h"
#include "send/SendTelegram.h"

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>

#include <cstdint>
#include <string>
#include <vector>

namespace korvan::ui {

namespace {

// Each entry keeps the port's name as the system reported it. The list shows
// it decoded as UTF-8, and the lookup gets back exactly those bytes, also
// when they are no valid UTF-8 (a name cut to 31 bytes inside a character,
// a name in another code page).
constexpr int PortNameRole = Qt::UserRole;

std::string selectedPortName(const QComboBox& list)
{
    const QByteArray name = list.currentData(PortNameRole).toByteArray();
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

} // namespace

void TForm01::portSteps()
{
    cmbOutput->clear();
    if (MidiOutput1->PortCount() == 0) {
        m_prompts.information(QStringLiteral("No MIDI devices detected."));
        MidiOutput1->setOpenSucceeded(false);
        return;
    }
    try {
        for (int k = 0; k < MidiOutput1->PortCount(); ++k) {
            MidiOutput1->setDeviceID(k);
            const std::string& name = MidiOutput1->ProductName();
            cmbOutput->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                               QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        }
    } catch (...) {
        // The list selects the first entry appended by itself; a listing that
        // fails leaves no entry selected.
        cmbOutput->setCurrentIndex(-1);
        throw;
    }
    // Only the user's choice is bound to cmbOutputChange: this fires nothing.
    cmbOutput->setCurrentIndex(0);
    OpenDevs();
}

void TForm01::enablingStep()
{
    const bool portOpen = MidiOutput1->OpenSucceeded();
    B_SendText->setEnabled(portOpen);
    SendMIDI1->setEnabled(portOpen);
    cmbOutput->setEnabled(portOpen);
}

void TForm01::OpenDevs()
{
    // The port is found by its name: of two ports with the same name, both
    // entries open the first.
    MidiOutput1->setProductName(selectedPortName(*cmbOutput));
    // A failed open has shown its warning and left OpenSucceeded false.
    MidiOutput1->OpenPort();
}

void TForm01::CloseDevs()
{
    if (MidiOutput1->OpenSucceeded())
        MidiOutput1->ClosePort();
}

void TForm01::cmbOutputChange()
{
    setCursor(Qt::WaitCursor);
    // Back to the default also when the switch fails, before its error box.
    const auto restoreCursor = qScopeGuard([this] { unsetCursor(); });
    CloseDevs();
    OpenDevs();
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
