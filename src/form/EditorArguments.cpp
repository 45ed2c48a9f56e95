/*
 * Sorts command-line words into an action, a file name and the arguments kept for the toolkit, and
 * builds the help and version texts. Parsing makes two passes: the first looks only for a help
 * request, the second takes the words in order and stops at the first error. Nothing here prints
 * or exits: results go back to the caller, and no state is kept between calls.
 */
#include "form/EditorArguments.h"

#include <algorithm>

namespace korvan::form {

namespace {

// The word must begin with '-', since at least one character is removed unchecked. The result
// points into options, so it is good only while that vector stays unchanged.
const ToolkitOption* findToolkitOption(const std::vector<ToolkitOption>& options,
                                       std::string_view word)
{
    // "-name" or "--name", as the toolkit itself reads them; "-name=value"
    // carries its value.
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    word = word.substr(0, word.find('='));
    const auto found = std::find_if(options.begin(), options.end(),
                                    [word](const ToolkitOption& o) { return o.name == word; });
    return found == options.end() ? nullptr : &*found;
}

// Starts from a fresh result, so a file name or toolkit arguments gathered before the error do not
// reach the caller.
EditorArguments failure(std::string text)
{
    EditorArguments result;
    result.action = EditorArguments::Action::Error;
    result.error = "korvan-editor: " + std::move(text);
    return result;
}

} // namespace

EditorArguments parseEditorArguments(const std::vector<std::string>& words,
                                     const std::vector<ToolkitOption>& toolkitOptions)
{
    EditorArguments result;
    const auto isHelp = [](const std::string& word) {
        return word == "-h" || word == "-?" || word == "--help";
    };
    // A request for help is answered whatever else the line holds.
    for (const std::string& word : words) {
        if (word == "--")
            break;
        if (isHelp(word)) {
            result.action = EditorArguments::Action::Help;
            return result;
        }
    }
    bool optionsEnded = false;
    bool haveFile = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // "-" alone is no option: a file of that name.
        const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (isOption && word == "--") {
            optionsEnded = true;
        } else if (isOption && (word == "-v" || word == "-V" || word == "--version")) {
            // Parsing goes on after this, so an error in a later word still replaces the version
            // request.
            if (result.action == EditorArguments::Action::Start)
                result.action = EditorArguments::Action::Version;
        } else if (const ToolkitOption* option =
                       isOption ? findToolkitOption(toolkitOptions, word) : nullptr) {
            result.toolkitArguments.push_back(word);
            if (option->takesValue && word.find('=') == std::string::npos) {
                if (i + 1 >= words.size())
                    return failure("option '" + word + "' needs a value");
                // The next word is taken as the value whatever it looks like, even "--", which
                // then does not end the options in this pass.
                result.toolkitArguments.push_back(words[++i]);
            }
        } else if (isOption) {
            return failure("unknown option '" + word +
                           "'; to open a file of that name, write 'korvan-editor -- " + word +
                           "' or 'korvan-editor ./" + word + "'");
        } else if (haveFile) {
            return failure("one file at a time: '" + word + "' follows '" + result.fileName + "'");
        } else {
            result.fileName = word;
            // A separate flag, because an empty word also counts as the file and leaves fileName
            // empty.
            haveFile = true;
        }
    }
    return result;
}

std::string editorUsage(std::string_view toolkitNote, UsageLayout layout)
{
    struct Row {
        const char* words;
        const char* text;
    };
    static constexpr Row Rows[] = {
        {"FILE", "a line file to load at start-up"},
        {"-h, --help", "show this help and exit"},
        {"-v, --version", "show the version and exit"},
        {"--", "end of the options: a FILE that begins with '-' follows it (or write it "
               "as ./FILE)"},
    };
    std::string text = "Usage: korvan-editor [--] [FILE]\n"
                       "       korvan-editor --help | --version\n"
                       "\n"
                       "Edits the label lines of the KORVAN unit and sends them over MIDI.\n"
                       "\n";
    for (const Row& row : Rows) {
        if (layout == UsageLayout::Box) {
            // A box's font is not of one width: a tab lines the texts up.
            text += std::string(row.words) + "\t" + row.text + "\n";
            continue;
        }
        // Columns of a terminal: the text at column 17, wrapped before 80.
        std::string line = "  " + std::string(row.words);
        line.resize(17, ' ');
        std::string_view rest = row.text;
        while (line.size() + rest.size() > 79) {
            // A blank at index 62 may still be the break, giving a line of 17 + 62 = 79. The "--"
            // row breaks exactly there, after "(or", and leaves 19 characters for the next line.
            // Each text needs a blank in reach: without one, cut + 1 wraps to 0 and the loop never
            // ends.
            const std::size_t cut = rest.rfind(' ', 79 - line.size());
            text += line + std::string(rest.substr(0, cut)) + "\n";
            rest.remove_prefix(cut + 1);
            line.assign(17, ' ');
        }
        text += line + std::string(rest) + "\n";
    }
    if (!toolkitNote.empty()) {
        text += "\n";
        text += toolkitNote;
    }
    return text;
}

std::string editorVersionLine()
{
    // KORVAN_VERSION must be a string literal, as it is joined to its neighbours at compile time.
    return "korvan-editor " KORVAN_VERSION "\n";
}

} // namespace korvan::form
