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

// The usage as it has always read, word for word: the table must print the same.
TEST_F(CommandTable, TheUsageListsEveryCommandAsBefore) {
    const std::string pages = pageWords("|");
    const CliResult r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "usage: quorvel-cli insert [--end] [--as-typed] [--legacy-encoding " + pages +
                  "] [--dry-run] (--text TEXT | --text-file FILE) [--] FILE...\n"
                  "       quorvel-cli tags [--legacy-encoding " + pages + "] [--] FILE...\n"
                  "       quorvel-cli scan [--pattern PATTERN] [--] FOLDER...\n"
                  "       quorvel-cli rename --to FOLDER [--dry-run] [--replace-forbidden] [--no-lyrics] "
                  "[--legacy-encoding " + pages + "] [--] FILE...\n"
                  "       quorvel-cli recovery [--forget PATH]\n"
                  "       quorvel-cli history\n"
                  "       quorvel-cli undo [--dry-run]\n");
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
            EXPECT_THAT(cli::usageLine(c), HasSubstr(o.name));
        }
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
