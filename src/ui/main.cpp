#include "ui/DesktopIdentity.h"
#include "ui/Korvanp.h"
#include "ui/QtPrompts.h"

#include "midihost/HostMidiSystem.h"
#include "qtpost/QtMessageWindows.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <thread>

int main(int argc, char* argv[])
{
    // Reading the font configuration takes a good part of start-up; here it
    // runs beside the rest, and the application's font database finds it
    // done.
    std::thread fontConfiguration([] { FcInit(); });
    // Made first: its JACK back end reaches for the server on a thread of its
    // own while the application object and the window are built, instead of
    // after them. It outlives the window, whose port component uses it until
    // it is destroyed.
    korvan::HostMidiSystem midiSystem;
    // The menu bar belongs to the window's fixed layout; a desktop's global
    // menu would take it out, and asking the desktop for one slows start-up.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvan-editor"));
    QGuiApplication::setDesktopFileName(korvan::ui::desktopEntryName());

    // Outlives the window too.
    korvan::ui::QtPrompts prompts;
    korvan::QtMessageWindows messageWindows;
    korvan::ui::SettingsPortMemory portMemory;
    korvan::ui::TForm01 form(prompts, midiSystem, portMemory, messageWindows);
    prompts.setParentWindow(&form);
    form.show();
    korvan::ui::setEditorIconLater(form);
    fontConfiguration.join();
    return app.exec();
}
