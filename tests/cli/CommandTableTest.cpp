#include "BuildPaths.h"
#include "CliProcess.h"
#include "Commands.h"
#include "LegacyCodePage.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using quorvel::charset::kLegacyCodePages;
using quorvel::charset::LegacyCodePage;
using quorvel::test::CliProcess;
using quorvel::test::CliResult;
using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;
namespace cli = quorvel::cli;

// The CLI run in dir, with its state folder there.
class CommandTable : public ::testing::Test {
public:
    CommandTable() { ::setenv("QUORVEL_STATE_DIR", (dir / ".state").c_str(), 1); }
    CliResult run(std::vector<std::string> words) {
        words.insert(words.begin(), quorvel::test::built::cli);
        return CliProcess(dir, std::move(words)).wait();
    }

    TempDir dir;
};

const cli::Command& command(std::string_view name) {
    for (const cli::Command& c : cli::commands())
        if (c.name == name) return c;
    ADD_FAILURE() << "no command " << name;
    return cli::commands().front();
}

// "gb18030|big5|...": every page's word in the order of the pages.
std::string pageWords(const char* between) {
    std::string words;
    for (const LegacyCodePage page : kLegacyCodePages)
        words.append(words.empty() ? "" : between).append(quorvel::charset::settingValue(page));
    return words;
}

// The usage, word for word: every command's line as the table writes it.
TEST_F(CommandTable, TheUsageListsEveryCommand) {
    const std::string pages = pageWords("|");
    const std::string paths = " [--files-from FILE] [-0] [-z] [--] ";
    const CliResult r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "usage: quorvel-cli insert [--end] [--as-typed] [--legacy-encoding " + pages +
                  "] [--dry-run] (--text TEXT | --text-file FILE)" + paths + "FILE...\n"
                  "       quorvel-cli tags [--legacy-encoding " + pages + "]" + paths + "FILE...\n"
                  "       quorvel-cli scan [--pattern PATTERN]" + paths + "FOLDER...\n"
                  "       quorvel-cli rename --to FOLDER [--dry-run] [--replace-forbidden] [--no-lyrics] "
                  "[--legacy-encoding " + pages + "]" + paths + "FILE...\n"
                  "       quorvel-cli copy --to FOLDER [--dry-run]" + paths + "FILE...\n"
                  "       quorvel-cli move --to FOLDER [--dry-run]" + paths + "FILE...\n"
                  "       quorvel-cli delete [--permanent] [--dry-run]" + paths + "FILE...\n"
                  "       quorvel-cli recovery [--forget PATH] [-z]\n"
                  "       quorvel-cli history [-z]\n"
                  "       quorvel-cli undo [--dry-run] [-z]\n"
                  "       quorvel-cli help [COMMAND] | --help | --version\n");
}

// Each command, option and operand says in one line what it is for: enough for a help text,
// a manual page and completions made from the table.
TEST_F(CommandTable, EveryCommandOptionAndOperandHasItsOneLineHelp) {
    const auto oneLine = [](const char* text) {
        return text != nullptr && *text != '\0' && std::string_view(text).find('\n') == std::string_view::npos;
    };
    for (const cli::Command& c : cli::commands()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(oneLine(c.help));
        EXPECT_EQ(c.operands == nullptr, c.operandHelp == nullptr);
        if (c.operands != nullptr) {
            EXPECT_TRUE(oneLine(c.operandHelp));
        }
        for (const cli::CommandOption& o : c.options) {
            SCOPED_TRACE(o.name);
            EXPECT_TRUE(std::string_view(o.name).starts_with("--"));
            EXPECT_TRUE(oneLine(o.help));
            EXPECT_THAT(cli::usageLine(c), HasSubstr(o.shortName != nullptr ? o.shortName : o.name));
        }
    }
}

// Help and version go to stdout with exit 0, whichever way they are asked for; a command's
// help shows its usage and each option with its line; a usage error shows the one usage
// that applies, on stderr, with exit 2.
TEST_F(CommandTable, HelpVersionAndUsageErrors) {
    const CliResult whole = run({"--help"});
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"-h"}, {"help"}, {"help", "help"}})
        EXPECT_EQ(run(words).out, whole.out);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "");
    for (const cli::Command& c : cli::commands()) EXPECT_THAT(whole.out, HasSubstr(std::string("  ") + c.name));
    EXPECT_THAT(whole.out, HasSubstr("-z"));
    EXPECT_THAT(whole.out, HasSubstr("--files-from - -0"));

    const CliResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quorvel-cli " + std::string(quorvel::test::built::version) + "\n");
    EXPECT_THAT(version.out, ::testing::StartsWith("quorvel-cli 1.7."));

    for (const cli::Command& c : cli::commands()) {
        SCOPED_TRACE(c.name);
        const CliResult help = run({"help", c.name});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_THAT(help.out, ::testing::StartsWith("用法：quorvel-cli " + cli::usageLine(c) + "\n"));
        for (const cli::CommandOption& o : c.options) EXPECT_THAT(help.out, HasSubstr(std::string(o.name)));
        for (const cli::CommandOption& o : c.options) EXPECT_THAT(help.out, HasSubstr(o.help));
        // Asked after the command word, among other words, even wrong ones: the same help.
        for (const std::vector<std::string>& words :
             std::vector<std::vector<std::string>>{{c.name, "--help"}, {c.name, "-h"}, {c.name, "--bogus", "--help"}}) {
            const CliResult again = run(words);
            EXPECT_EQ(again.status, 0);
            EXPECT_EQ(again.out, help.out);
        }
        const CliResult wrong = run({c.name, "--bogus"});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(wrong.out, "");
        EXPECT_THAT(wrong.err, ::testing::StartsWith(std::string("quorvel-cli ") + c.name + ": "));
        EXPECT_THAT(wrong.err, ::testing::EndsWith("'--bogus'\nusage: quorvel-cli " + cli::usageLine(c) +
                                                   "\n详见：quorvel-cli help " + c.name + "\n"));
    }
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"help", "bogus"}, {"bogus"}, {"help", "insert", "tags"}, {"--version", "x"}}) {
        const CliResult r = run(words);
        EXPECT_EQ(r.status, 2) << words[0];
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("usage: quorvel-cli insert"));
    }
}

// Every option of the table is one its command takes: given alone (with a value where it has
// one), the command may want more, but never calls the option unknown or unexpected.
TEST_F(CommandTable, EveryOptionInTheTableIsTakenByItsCommand) {
    for (const cli::Command& c : cli::commands()) {
        for (const cli::CommandOption& o : c.options) {
            std::vector<std::string> words = {c.name, o.name};
            if (o.value != nullptr) words.push_back(o.legacyPage ? "big5" : "x");
            const CliResult r = run(words);
            SCOPED_TRACE(std::string(c.name) + " " + o.name + ": " + r.err);
            EXPECT_THAT(r.err, Not(HasSubstr("unknown option")));
            EXPECT_THAT(r.err, Not(HasSubstr("unexpected '")));
        }
    }
}

// Every legacy code page is in the usage of the commands that read older files, each takes
// its word (also as --legacy-encoding=WORD), and an unknown word is answered with them all.
TEST_F(CommandTable, EveryLegacyCodePageIsInTheUsageAndTaken) {
    writeFile(dir / "a.txt", "abc\n");
    writeFile(dir / "a.mp3", "no tag");
    const std::vector<std::vector<std::string>> runs = {
        {"insert", "--dry-run", "--text", "x", "a.txt"},
        {"tags", "a.mp3"},
        {"rename", "--dry-run", "--to", ".", "a.mp3"},
    };
    for (const std::vector<std::string>& words : runs) {
        const cli::Command& c = command(words[0]);
        SCOPED_TRACE(c.name);
        EXPECT_THAT(cli::usageLine(c), HasSubstr("[--legacy-encoding " + pageWords("|") + "]"));
        for (const LegacyCodePage page : kLegacyCodePages) {
            const std::string word(quorvel::charset::settingValue(page));
            for (const bool joined : {false, true}) {
                std::vector<std::string> given = words;
                if (joined)
                    given.insert(given.begin() + 1, "--legacy-encoding=" + word);
                else
                    given.insert(given.begin() + 1, {"--legacy-encoding", word});
                const CliResult r = run(given);
                EXPECT_NE(r.status, 2) << word << "\n" << r.err;
                EXPECT_THAT(r.err, Not(HasSubstr("usage:"))) << word;
            }
        }
        std::vector<std::string> unknown = words;
        unknown.insert(unknown.begin() + 1, {"--legacy-encoding", "latin1"});
        const CliResult r = run(unknown);
        EXPECT_EQ(r.status, 2);
        std::string all = pageWords(", ");
        all.replace(all.rfind(", "), 2, " or ");
        EXPECT_THAT(r.err, HasSubstr("quorvel-cli " + words[0] + ": unknown legacy encoding 'latin1' (" + all + ")\n"));
    }
}

// The README's table of the legacy code pages is the program's, row for row.
TEST(LegacyCodePageTable, TheReadmeShowsEveryPageAsTheProgramHasIt) {
    std::istringstream readme(readFile(quorvel::test::built::readme));
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("| 旧文件编码 | `--legacy-encoding` |")) {
            inTable = true;
            continue;
        }
        if (!inTable || line.starts_with("|---")) continue;
        if (!line.starts_with("| ")) break;
        rows.push_back(line);
    }
    std::vector<std::string> expected;
    for (const LegacyCodePage page : kLegacyCodePages) {
        using namespace quorvel::charset;
        expected.push_back("| " + std::string(menuCaption(page)) + " | `" + std::string(settingValue(page)) + "` | " +
                           std::string(label(page)) + " | " + iconvName(page) + " |");
    }
    EXPECT_EQ(rows, expected);
}

}  // namespace
