// The editor window over the machine's real MIDI system, against a JACK
// server of our own (dummy driver) and jack_midi_dump as the receiver: the
// port list shows the receiver, and "Send to MIDI" delivers the active text
// line's telegram to it byte for byte.

#include "EditField.h"
#include "JackRig.h"
#include "Korvanp.h"
#include "RecordingPrompts.h"

#include "lines/TextLine.h"
#include "midi/RtMidiSystem.h"
#include "telegram/Telegram.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace korvan::test;
using korvan::ui::TForm01;

class TestE2eWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_rig = std::make_unique<JackRig>();
        QVERIFY2(m_rig->start(),
                 "the JACK server with the dummy driver or jack_midi_dump did not start");
    }

    void sendToMidiDeliversTheTextLine()
    {
        // Both outlive the window, as in the program entry.
        korvan::RtMidiSystem midi;
        RecordingPrompts prompts;
        TForm01 form(prompts, midi);
        form.show();
        QCOMPARE(prompts.shown.size(), 0);

        // Pick the receiver's port as the user does.
        QComboBox* list = form.cmbOutput;
        QVERIFY(list->isEnabled());
        const int entry = list->findText(m_rig->receiverPort());
        QVERIFY2(entry >= 0, qPrintable(m_rig->receiverPort()));
        list->setFocus();
        for (int steps = 0; list->currentIndex() != entry && steps < list->count(); ++steps)
            QTest::keyClick(list, list->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->currentIndex(), entry);

        form.Lbl1->setText(QStringLiteral("Hello"));
        form.Lbl6->setText(QStringLiteral("World"));
        const qsizetype before = m_rig->received().size();
        QTest::mouseClick(form.B_SendText, Qt::LeftButton);
        QCOMPARE(prompts.shown.size(), 0);

        const korvan::TextTelegram telegram =
            korvan::BuildTextTelegram(form.lines().lineTable().line(1));
        const QByteArray expected(reinterpret_cast<const char*>(telegram.data()),
                                  qsizetype(telegram.size()));
        QCOMPARE(expected.size(), 96);
        QVERIFY(form.lines().lineTable().line(1).toString().starts_with("Hello"));

        QList<QByteArray> arrived;
        const bool arrivedInTime = QTest::qWaitFor(
            [&] {
                arrived = m_rig->received().mid(before);
                return !arrived.isEmpty();
            },
            Timeout);
        QVERIFY(arrivedInTime);
        QCOMPARE(arrived, QList<QByteArray>{expected});
    }

private:
    std::unique_ptr<JackRig> m_rig;
};

QTEST_MAIN(TestE2eWindow)

#include "tst_e2e_window.moc"
