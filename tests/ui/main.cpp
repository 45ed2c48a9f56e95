#include "TestRunners.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstring>

namespace {

QtMessageHandler testHandler = nullptr;

// The offscreen platform says on every window that it cannot pass size
// hints on; that tells nothing about the code under test.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    testHandler(type, context, message);
}

} // namespace

void quietOffscreenSizeHints()
{
    testHandler = qInstallMessageHandler(quietHandler);
}

// Runs every test class in turn; `tst_ui TestForm [QtTest options]` runs one.
int main(int argc, char** argv)
{
    // The window keeps the remembered port in the user's settings: the tests
    // keep theirs in a folder of their own, never in the real one.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    struct Suite {
        const char* name;
        int (*run)(int, char**);
    };
    // Tests that end the message loop run a loop of their own
    // (QCoreApplication::exec), so the suites may run in any order.
    const Suite suites[] = {
        {"TestWindows1252", runWindows1252Tests},
        {"TestQtPrompts", runQtPromptsTests},
        {"TestSpinButton", runSpinButtonTests},
        {"TestPorts", runPortsTests},
        {"TestFiles", runFilesTests},
        {"TestPreview", runPreviewTests},
        {"TestDesktopIdentity", runDesktopIdentityTests},
        {"TestForm", runFormTests},
    };
    for (const Suite& suite : suites) {
        if (argc > 1 && std::strcmp(argv[1], suite.name) == 0) {
            argv[1] = argv[0];
            return suite.run(argc - 1, argv + 1);
        }
    }
    int failures = 0;
    for (const Suite& suite : suites)
        failures += suite.run(argc, argv);
    return failures == 0 ? 0 : 1;
}
