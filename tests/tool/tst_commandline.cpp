// The one argument parser behind every korvan-tool command.

#include "tool/CommandLine.h"
#include "tool/Commands.h"

#include <QtTest>

using namespace korvan;

namespace {

// The parser's messages quote these names: any count of operands other than two is answered with
// "expected FILE and LINE".
constexpr std::string_view Operands[] = {"FILE", "LINE"};
// Each entry gives the long name, the short name and what the value is called in an error, as in
// "-o needs a file name". An empty third field makes the option a flag that takes no value.
constexpr OptionSyntax Options[] = {{"output", "o", "a file name"}, {"quiet", "q", ""}};
const CommandSyntax ProbeSyntax{"probe", Operands, Options};

std::vector<std::string> words(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& word : list)
        out.push_back(word.toStdString());
    return out;
}

QStringList listOf(const std::vector<std::string>& v)
{
    QStringList out;
    for (const std::string& s : v)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        // Rows that expect an error fill the later columns with placeholders, since parse() stops
        // after comparing the message.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QStringList>("operands");
        QTest::addColumn<QString>("output"); // "-": option absent
        QTest::addColumn<bool>("quiet");
        QTest::addRow("operands only")
            << QStringList{"f", "1"} << "" << QStringList{"f", "1"} << "-" << false;
        QTest::addRow("short option with value before operands")
            << QStringList{"-o", "out", "f", "1"} << "" << QStringList{"f", "1"} << "out" << false;
        QTest::addRow("long option and flag after operands")
            << QStringList{"f", "1", "--output", "x", "-q"} << "" << QStringList{"f", "1"} << "x"
            << true;
        // -o takes the next word whatever it looks like, so "-q" becomes the output name and the
        // quiet flag stays off.
        QTest::addRow("a value that looks like an option")
            << QStringList{"f", "1", "-o", "-q"} << "" << QStringList{"f", "1"} << "-q" << false;
        QTest::addRow("dash alone is an operand")
            << QStringList{"-", "1"} << "" << QStringList{"-", "1"} << "-" << false;
        QTest::addRow("double dash ends the options")
            << QStringList{"--", "-q", "1"} << "" << QStringList{"-q", "1"} << "-" << false;
        QTest::addRow("too few operands")
            << QStringList{"f"} << "expected FILE and LINE" << QStringList{} << "-" << false;
        QTest::addRow("too many operands") << QStringList{"f", "1", "2"} << "expected FILE and LINE"
                                           << QStringList{} << "-" << false;
        // The message quotes the option as it was typed, here the short form.
        QTest::addRow("option without its value")
            << QStringList{"f", "1", "-o"} << "-o needs a file name" << QStringList{} << "-"
            << false;
        QTest::addRow("unknown option")
            << QStringList{"f", "1", "--fast"} << "unknown option '--fast'" << QStringList{} << "-"
            << false;
        // Both spellings count as one option: -o sets it first, so the later --output is the
        // repeat that the message names.
        QTest::addRow("repeated option") << QStringList{"f", "1", "-o", "a", "--output", "b"}
                                         << "--output given twice" << QStringList{} << "-" << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(QStringList, operands);
        QFETCH(QString, output);
        QFETCH(bool, quiet);
        const ParseResult result = parseArguments(ProbeSyntax, words(args));
        QCOMPARE(QString::fromStdString(result.error), error);
        // QCOMPARE has already matched the message, so a row that expects a fault ends here and
        // its parsed arguments are not looked at.
        if (!error.isEmpty())
            return;
        QVERIFY(!result.arguments.help);
        QCOMPARE(listOf(result.arguments.operands), operands);
        // The lookup goes by the long name even when the row typed -o. An absent option gives an
        // empty optional, shown as "-" to match the column.
        const std::optional<std::string> out = result.arguments.value("output");
        QCOMPARE(out ? QString::fromStdString(*out) : QString("-"), output);
        QCOMPARE(result.arguments.has("quiet"), quiet);
    }

    // Help wins over any other fault of the arguments, wherever it stands.
    void helpAnywhere()
    {
        // Each list also breaks another rule: the operands are missing or too few, and the last
        // has an unknown option ahead of the -h.
        for (const QStringList& args :
             {QStringList{"-h"}, QStringList{"f", "--help"}, QStringList{"--fast", "-h"}}) {
            const ParseResult result = parseArguments(ProbeSyntax, words(args));
            QVERIFY2(result.arguments.help, qPrintable(args.join(' ')));
        }
    }

    void commandWithoutOperands()
    {
        // This takes the syntax of a real command, not the probe. With no operands declared, the
        // error names the surplus word instead of listing what was expected.
        const ParseResult none = parseArguments(portsCommand().syntax, {});
        QCOMPARE(none.error, std::string());
        const ParseResult extra = parseArguments(portsCommand().syntax, {"x"});
        QCOMPARE(extra.error, std::string("unexpected argument 'x'"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
