// korvan-tool: the command-line companion of the editor, over the same core.

#include "tool/Commands.h"
#include "tool/TelegramFromFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* Version = "korvan-tool 1.0a";

constexpr const char* Usage =
    "Usage: korvan-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  telegram FILE LINE [-o OUT]\n"
    "      Load the line file FILE, make LINE (1 to 100) the active line and\n"
    "      write the telegram that sending it would send: the 96-byte text\n"
    "      telegram, or the bytes of the hex run from LINE on. Writes to OUT\n"
    "      (replaced atomically) or to standard output.\n"
    "  ports\n"
    "      List the MIDI output ports, one line each: number, tab, name.\n"
    "  send FILE LINE [--port NAME | --port-index K]\n"
    "      Build the telegram of LINE as 'telegram' does and send it to the\n"
    "      MIDI output port NAME or number K (port 0 when neither is given);\n"
    "      waits until the port has sent it.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 wrong arguments, 2 FILE cannot be read,\n"
    "3 the hex run holds more than 1024 bytes, 4 the MIDI port failed.\n";

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

constexpr Command Commands[] = {
    {"telegram", korvan::RunTelegramCommand},
    {"ports", korvan::RunPortsCommand},
    {"send", korvan::RunSendCommand},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);

    if (args.empty()) {
        std::fputs(Usage, stderr);
        return korvan::ExitUsage;
    }
    const std::string& word = args.front();
    if (word == "-h" || word == "--help" || word == "help") {
        std::fputs(Usage, stdout);
        return korvan::ExitOk;
    }
    if (word == "-V" || word == "--version") {
        std::printf("%s\n", Version);
        return korvan::ExitOk;
    }
    for (const Command& command : Commands) {
        if (word == command.name)
            return command.run({args.begin() + 1, args.end()});
    }
    std::fprintf(stderr, "korvan-tool: unknown command '%s'\n\n%s", word.c_str(), Usage);
    return korvan::ExitUsage;
}
