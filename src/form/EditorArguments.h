#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvan::form {

// An option that the window's toolkit takes from the command line (the Qt
// editor's -platform NAME, -style NAME ...): passed on to it, with its value.
struct ToolkitOption {
    std::string_view name; // without its dash; given with one dash or two
    bool takesValue = false;
};

// What the editor's command line asks for. Read before any window or display
// exists, so that --help, --version and a wrong argument are answered on a
// machine with none.
struct EditorArguments {
    enum class Action { Start, Help, Version, Error };
    Action action = Action::Start;
    // The file to load at start-up, its bytes as given (empty: none).
    std::string fileName;
    // For Error: the one line that says what is wrong and what to do.
    std::string error;
    // The toolkit's options with their values, in the order given.
    std::vector<std::string> toolkitArguments;
};

// Reads the words after the program's name: [--help | --version] [--] [FILE],
// with the toolkit's own options anywhere before "--". A word after "--" is
// always the file.
EditorArguments parseEditorArguments(const std::vector<std::string>& words,
                                     const std::vector<ToolkitOption>& toolkitOptions = {});

// The text that --help prints (ends with a newline): in columns for a
// terminal, or with tabs for a box. toolkitNote, when not empty, is a
// paragraph on the toolkit's options.
enum class UsageLayout { Terminal, Box };
std::string editorUsage(std::string_view toolkitNote = {},
                        UsageLayout layout = UsageLayout::Terminal);

// What --version prints (ends with a newline).
std::string editorVersionLine();

} // namespace korvan::form
