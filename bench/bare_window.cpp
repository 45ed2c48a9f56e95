// The yardsticks of the start-up measure: a bare Qt Widgets window of the
// editor's size, shown as soon as the application object exists, or with
// --box the information box that the editor shows before its main window
// when there is no MIDI port.
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--box"))) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"),
                        QStringLiteral("No MIDI devices detected."), QMessageBox::Ok);
        return box.exec();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(792, 491);
    window.show();
    return app.exec();
}
