/*
 * Sorts a command's words into operands and options by the command's CommandSyntax. A first pass
 * looks only for a request for help; a second takes the words in order and stops at the first bad
 * option. The operand count is checked last, so an unknown option is reported before a missing
 * operand. Nothing is printed here: the caller must look at `error` first, since the arguments may
 * then be half filled.
 */
#include "tool/CommandLine.h"

#include <algorithm>

namespace korvan {

namespace {

const OptionSyntax* findOption(const CommandSyntax& command, std::string_view word)
{
    const auto matches = [word](const OptionSyntax& option) {
        // Names match as whole words, so "-oFILE" and "--output=FILE" find no option "output".
        return (word.starts_with("--") && word.substr(2) == option.longName) ||
               (!option.shortName.empty() && word.starts_with('-') &&
                word.substr(1) == option.shortName);
    };
    const auto found = std::find_if(command.options.begin(), command.options.end(), matches);
    return found == command.options.end() ? nullptr : &*found;
}

std::string operandList(const CommandSyntax& command)
{
    std::string list;
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
        if (i > 0)
            list += i + 1 == command.operands.size() ? " and " : ", ";
        list += command.operands[i];
    }
    return list;
}

} // namespace

std::optional<std::string> ParsedArguments::value(std::string_view longName) const
{
    const auto found = options.find(longName);
    if (found == options.end())
        return std::nullopt;
    return found->second;
}

ParseResult parseArguments(const CommandSyntax& command, const std::vector<std::string>& args)
{
    ParseResult result;
    ParsedArguments& parsed = result.arguments;
    // A request for help is answered whatever else is wrong.
    for (const std::string& word : args) {
        if (word == "--")
            break;
        // Option values are not told apart here: "-o -h" asks for help too.
        if (word == "-h" || word == "--help") {
            parsed.help = true;
            return result;
        }
    }
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            parsed.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (const OptionSyntax* option = findOption(command, word)) {
            const std::string name(option->longName);
            // The key is the long name, so "-o A --output B" also counts as given twice.
            if (parsed.has(name)) {
                result.error = word + " given twice";
                return result;
            }
            std::string value;
            if (!option->valueName.empty()) {
                if (i + 1 >= args.size()) {
                    result.error = word + " needs " + std::string(option->valueName);
                    return result;
                }
                // The next word is taken whatever it looks like; a "--" here becomes the value and
                // does not end the options.
                value = args[++i];
            }
            parsed.options.emplace(name, value);
        } else {
            result.error = "unknown option '" + word + "'";
            return result;
        }
    }
    if (parsed.operands.size() != command.operands.size()) {
        // With no operands expected, a differing count means at least one was given, so front()
        // exists.
        result.error = command.operands.empty()
                           ? "unexpected argument '" + parsed.operands.front() + "'"
                           : "expected " + operandList(command);
    }
    return result;
}

} // namespace korvan
