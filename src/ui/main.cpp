#include "ui/DesktopIdentity.h"
#include "ui/Korvanp.h"
#include "ui/QtPrompts.h"

#include "form/EditorArguments.h"
#include "midihost/HostMidiSystem.h"
#include "qtpost/QtMessageWindows.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The options that Qt itself reads from the command line, passed on to it.
const std::vector<korvan::form::ToolkitOption> QtOptions = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"display", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
};

constexpr const char* QtOptionsNote =
    "Qt's own options are taken too: -platform NAME, -style NAME, -display NAME,\n"
    "-geometry WxH+X+Y, -reverse and the others of every Qt program.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Read before Qt sees the command line: the file's name keeps its own
    // bytes (Qt's strings would turn a byte that is not UTF-8 into U+FFFD),
    // and --help, --version and a wrong argument are answered with no
    // display to connect to.
    const korvan::form::EditorArguments arguments =
        korvan::form::parseEditorArguments({argv + (argc > 0 ? 1 : 0), argv + argc}, QtOptions);
    switch (arguments.action) {
    case korvan::form::EditorArguments::Action::Help:
        std::fputs(korvan::form::editorUsage(QtOptionsNote).c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case korvan::form::EditorArguments::Action::Version:
        std::fputs(korvan::form::editorVersionLine().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case korvan::form::EditorArguments::Action::Error:
        std::fprintf(stderr, "%s\n", arguments.error.c_str());
        return 1;
    case korvan::form::EditorArguments::Action::Start:
        break;
    }
    // Qt gets the program's name and its own options alone.
    std::vector<std::string> qtWords{argc > 0 ? argv[0] : "korvan-editor"};
    qtWords.insert(qtWords.end(), arguments.toolkitArguments.begin(),
                   arguments.toolkitArguments.end());
    std::vector<char*> qtArgv;
    for (std::string& word : qtWords)
        qtArgv.push_back(word.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtWords.size());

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
    QApplication app(qtArgc, qtArgv.data());
    QCoreApplication::setApplicationName(QStringLiteral("korvan-editor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVAN_VERSION));
    QGuiApplication::setDesktopFileName(korvan::ui::desktopEntryName());

    // Outlives the window too.
    korvan::ui::QtPrompts prompts;
    korvan::QtMessageWindows messageWindows;
    korvan::ui::SettingsPortMemory portMemory;
    korvan::ui::TForm01 form(prompts, midiSystem, portMemory, messageWindows);
    prompts.setParentWindow(&form);
    form.show();
    if (!arguments.fileName.empty())
        form.openLocalFile(arguments.fileName);
    korvan::ui::setEditorIconLater(form);
    fontConfiguration.join();
    return app.exec();
}
