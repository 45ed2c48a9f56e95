#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// An option of a korvan-tool command: a long name, an optional short one,
// and the name of its value (empty for an option without a value).
struct OptionSyntax {
    std::string_view longName;
    std::string_view shortName;
    std::string_view valueName;
};

// What a command accepts: its operands by name, in order, and its options.
struct CommandSyntax {
    std::string_view name;
    std::span<const std::string_view> operands;
    std::span<const OptionSyntax> options;
};

// A command's arguments as the parser found them. Options are keyed by their
// long name; an option without a value maps to an empty string.
struct ParsedArguments {
    bool help = false;
    std::vector<std::string> operands;
    std::map<std::string, std::string, std::less<>> options;

    bool has(std::string_view longName) const { return options.contains(longName); }
    std::optional<std::string> value(std::string_view longName) const;
};

struct ParseResult {
    ParsedArguments arguments;
    std::string error; // empty when the arguments fit the command
};

// The one parser of every command's arguments (those after the command
// word). `-h` or `--help` before any "--" asks for the command's help; "--" ends
// the options; "-" alone is an operand. A repeated option, an option without
// its value, an unknown option and a wrong number of operands are errors.
ParseResult parseArguments(const CommandSyntax& command, const std::vector<std::string>& args);

} // namespace korvan
