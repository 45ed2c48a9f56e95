// The window's side of the MIDI output: the port list, the enabling of the
// send controls, the port switch and the send command. The port component
// is not wired in yet: no port is listed or opened, so start-up leaves the
// port list and both send controls disabled.
#include "Korvanp.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

namespace korvan::ui {

void TForm01::portSteps()
{
    cmbOutput->clear();
}

void TForm01::enablingStep()
{
    const bool portOpen = false;
    B_SendText->setEnabled(portOpen);
    SendMIDI1->setEnabled(portOpen);
    cmbOutput->setEnabled(portOpen);
}

void TForm01::CloseDevs() {}

void TForm01::cmbOutputChange() {}

void TForm01::SendTextToMIDI() {}

} // namespace korvan::ui
