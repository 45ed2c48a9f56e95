// korvan-tool: the command-line companion of the editor, over the same core.

#include "tool/Tool.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return korvan::runTool({argv + 1, argv + argc});
}
