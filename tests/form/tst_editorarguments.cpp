// The editor's command line, read before any window exists.

#include "form/EditorArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvan::form::EditorArguments;
using korvan::form::parseEditorArguments;
using korvan::form::ToolkitOption;
using Action = EditorArguments::Action;

// The flag says whether an option takes a value: platform and style do, reverse stands alone. Both
// parsing tests hand this table to the parser, so it decides which words beyond the editor's own
// options are known. Names stand here without dashes; the cases write them with one dash or two.
const std::vector<ToolkitOption> Toolkit = {
    {"platform", true}, {"style", true}, {"reverse", false}};

// One accepted command line and what it must parse to. The words leave out the program's name, and
// there is no error field because the loop expects an empty error for each row.
struct Case {
    const char* what;
    std::vector<std::string> words;
    Action action;
    std::string fileName;
    std::vector<std::string> toolkitArguments;
};

TEST(EditorArguments, ReadsFileOptionsAndToolkitOptions)
{
    // Several rows fix the order of the rules. With "-x", "a", "b", "-h" the answer is still Help,
    // so reading can't end at the first wrong word; yet after "--" the word "--help" is only a
    // file name. "-odd" right after "-platform" is its value and is never looked up as an option.
    const Case cases[] = {
        {"nothing", {}, Action::Start, "", {}},
        {"a file", {"lines.txt"}, Action::Start, "lines.txt", {}},
        {"a name that is not UTF-8 keeps its bytes",
         {"caf\xe9.txt"},
         Action::Start,
         "caf\xe9.txt",
         {}},
        {"a dash alone is a file", {"-"}, Action::Start, "-", {}},
        {"after --, a dash begins a file", {"--", "-x.txt"}, Action::Start, "-x.txt", {}},
        {"after --, --help is a file", {"--", "--help"}, Action::Start, "--help", {}},
        {"help", {"--help"}, Action::Help, "", {}},
        {"help, short", {"-h"}, Action::Help, "", {}},
        {"help wins over a wrong word after it", {"--help", "-x"}, Action::Help, "", {}},
        {"help wins over a wrong word before it", {"-x", "a", "b", "-h"}, Action::Help, "", {}},
        {"help wins over version", {"--version", "--help"}, Action::Help, "", {}},
        {"version", {"--version"}, Action::Version, "", {}},
        {"version, short", {"-v"}, Action::Version, "", {}},
        {"version with a file", {"a.txt", "-V"}, Action::Version, "a.txt", {}},
        {"toolkit options with their values, passed on",
         {"-platform", "offscreen", "a.txt", "--reverse"},
         Action::Start,
         "a.txt",
         {"-platform", "offscreen", "--reverse"}},
        {"a toolkit option's value in the same word",
         {"-style=fusion", "a.txt"},
         Action::Start,
         "a.txt",
         {"-style=fusion"}},
        {"a toolkit option's value that begins with a dash",
         {"-platform", "-odd"},
         Action::Start,
         "",
         {"-platform", "-odd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditorArguments parsed = parseEditorArguments(c.words, Toolkit);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.fileName, c.fileName);
        EXPECT_EQ(parsed.toolkitArguments, c.toolkitArguments);
        // This holds for the help rows with a wrong word too: once help wins, no trace of the
        // error may remain.
        EXPECT_EQ(parsed.error, "");
    }
}

TEST(EditorArguments, AWrongWordIsOneLineThatSaysWhatToDo)
{
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        // Not read as the letters x, ., t, x, t.
        {{"-x.txt"},
         "korvan-editor: unknown option '-x.txt'; to open a file of that name, write "
         "'korvan-editor -- -x.txt' or 'korvan-editor ./-x.txt'"},
        {{"a.txt", "--frobnicate"},
         "korvan-editor: unknown option '--frobnicate'; to open a file of that name, write "
         "'korvan-editor -- --frobnicate' or 'korvan-editor ./--frobnicate'"},
        {{"a.txt", "b.txt"}, "korvan-editor: one file at a time: 'b.txt' follows 'a.txt'"},
        {{"--", "a.txt", "b.txt"}, "korvan-editor: one file at a time: 'b.txt' follows 'a.txt'"},
        {{"a.txt", "-platform"}, "korvan-editor: option '-platform' needs a value"},
    };
    for (const auto& c : cases) {
        // Each row needs at least one word, since back() on an empty vector is undefined. The last
        // word is the one the error is about.
        SCOPED_TRACE(c.words.back());
        const EditorArguments parsed = parseEditorArguments(c.words, Toolkit);
        EXPECT_EQ(parsed.action, Action::Error);
        EXPECT_EQ(parsed.error, c.error);
        // A newline at the end would fail as well, unlike the version line below, which must end
        // in one.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

TEST(EditorArguments, UsageNamesEveryArgumentInEitherLayout)
{
    using korvan::form::UsageLayout;
    for (const UsageLayout layout : {UsageLayout::Terminal, UsageLayout::Box}) {
        const std::string usage = korvan::form::editorUsage("Toolkit note.\n", layout);
        for (const char* word :
             {"[--] [FILE]", "--help", "--version", "./FILE)", "Toolkit note.\n"})
            EXPECT_NE(usage.find(word), std::string::npos) << word;
        // A terminal's lines fit 80 columns; a box lines its rows up with a
        // tab, as its font is not of one width.
        std::size_t start = 0;
        // Walks the text newline by newline: for "ab\ncd\n" it checks "ab" from 0, then "cd" from
        // 3, and stops when the search from 6 finds nothing.
        for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = usage.substr(start, end - start);
            if (layout == UsageLayout::Terminal) {
                EXPECT_LE(line.size(), 79u) << line;
            } else if (line.rfind("--", 0) == 0) {
                // rfind from position 0 tests only the line's start. A box line may begin with two
                // dashes only in the row for the bare "--", so a row that began with "--help"
                // would fail here.
                EXPECT_EQ(line.rfind("--\tend of the options", 0), 0u) << line;
            }
        }
        // Comparing the two truths checks both ways: a box must have a tab and a terminal none,
        // where a tab would also count as one character in the length check.
        EXPECT_EQ(usage.find('\t') != std::string::npos, layout == UsageLayout::Box);
    }
    EXPECT_EQ(korvan::form::editorVersionLine(), "korvan-editor " KORVAN_VERSION "\n");
}

} // namespace
