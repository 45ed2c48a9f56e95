#include "ui/Korvanp.h"
#include "ui/QtPrompts.h"

#include "midi/RtMidiSystem.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvan-editor"));

    // Both outlive the window, whose port component uses them until it is
    // destroyed.
    korvan::RtMidiSystem midiSystem;
    korvan::ui::QtPrompts prompts;
    korvan::ui::TForm01 form(prompts, midiSystem);
    prompts.setParentWindow(&form);
    form.show();
    return app.exec();
}
