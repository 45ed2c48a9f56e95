#include "TestRunners.h"

#include <QApplication>
#include <QTemporaryDir>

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

// Runs the one test class this program was built for (KORVAN_UI_SUITE).
int main(int argc, char** argv)
{
    // The window keeps the remembered port in the user's settings: the tests
    // keep theirs in a folder of their own, never in the real one.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    return KORVAN_UI_SUITE(argc, argv);
}
