#include "linefile/AtomicFile.h"
#include "tool/Commands.h"
#include "tool/TelegramFromFile.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace korvan {

namespace {

constexpr const char* TelegramUsage = "usage: korvan-tool telegram FILE LINE [-o OUT]\n"
                                      "  LINE is a line number from 1 to 100\n";

int usageError(const char* what)
{
    std::fprintf(stderr, "korvan-tool telegram: %s\n%s", what, TelegramUsage);
    return ExitUsage;
}

bool writeToStdout(const std::vector<Byte>& bytes)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        return false;
    return std::fflush(stdout) == 0;
}

} // namespace

int RunTelegramCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    std::optional<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(TelegramUsage, stdout);
            return ExitOk;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size())
                return usageError("-o needs a file name");
            out = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError(("unknown option '" + a + "'").c_str());
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return usageError("expected FILE and LINE");
    const std::optional<int> line = ParseLineArgument(positional[1]);
    if (!line)
        return usageError(
            ("LINE must be a number from 1 to 100, not '" + positional[1] + "'").c_str());

    // Checked before anything is read or written: the telegram would
    // replace the line file it came from.
    if (out && IsSameFile(positional[0], *out))
        return usageError(("OUT '" + *out + "' is the line file FILE itself").c_str());

    const FileTelegram telegram = BuildTelegramFromFile(positional[0], *line);
    if (telegram.exitCode != ExitOk) {
        std::fprintf(stderr, "korvan-tool: %s\n", telegram.error.c_str());
        return telegram.exitCode;
    }
    if (telegram.bytes.empty())
        std::fputs("nothing to send\n", stderr);

    if (out) {
        const std::string_view bytes(reinterpret_cast<const char*>(telegram.bytes.data()),
                                     telegram.bytes.size());
        const AtomicWriteResult written = WriteFileAtomically(*out, bytes);
        if (!written.ok()) {
            std::fprintf(stderr, "korvan-tool: %s: %s\n", out->c_str(),
                         std::strerror(written.error));
            return ExitFileUnreadable;
        }
    } else if (!writeToStdout(telegram.bytes)) {
        std::fprintf(stderr, "korvan-tool: writing to standard output: %s\n", std::strerror(errno));
        return ExitFileUnreadable;
    }
    return ExitOk;
}

} // namespace korvan
