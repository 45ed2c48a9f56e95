// korvan-tool: the command-line companion of the editor, over the same core.

#include "tool/Tool.h"

int main(int argc, char** argv)
{
    return korvan::runToolMain(argc, argv);
}
