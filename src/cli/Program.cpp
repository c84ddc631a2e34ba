/*
 * Dispatches the program. It answers help and version itself, finds the named command, and lets
 * prepareInvocation take out the shared options before running the command on the words that are
 * left. The help texts come from each command's option table.
 */
#include "Commands.h"
#include "Invocation.h"
#include "LegacyOption.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

namespace {

constexpr const char* kExitStatus = "退出状态：0 全部完成；1 有文件失败，或被中断；2 用法错误，未改动任何文件。";
constexpr const char* kNamesNote =
    "输出里路径中的制表符和换行写作 \\t 和 \\n，别的字节原样输出。要把路径原样交给另一个命令，\n"
    "用 -z 输出，再用 --files-from - -0 读入，例如：\n"
    "  quorvel-cli scan -z 歌词 | quorvel-cli insert --text '[by:me]' --files-from - -0";

// "  --name VALUE" padded to the column of the helps, or on a line of its own when longer.
void putEntry(std::string left, const std::string& help) {
    // Example: "-h, --help" becomes "  -h, --help", 12 bytes, and is padded with 14 spaces. A left
    // part whose length plus 2 is over 26 gets its help on the next line, indented 26.
    constexpr std::size_t kColumn = 26;
    left.insert(0, "  ");
    if (left.size() + 2 > kColumn)
        left += "\n" + std::string(kColumn, ' ');
    else
        left.append(kColumn - left.size(), ' ');
    std::printf("%s%s\n", left.c_str(), help.c_str());
}

std::string optionWords(const CommandOption& option) {
    // Gives "-x, --name VALUE", leaving out the short name or the value when the row has none.
    std::string words = option.shortName != nullptr ? std::string(option.shortName) + ", " : std::string();
    words += option.name;
    if (option.value != nullptr) words.append(" ").append(option.value);
    return words;
}

bool hasZero(const Command& command) {
    for (const CommandOption& option : command.options)
        if (std::strcmp(option.name, kZeroRow.name) == 0) return true;
    return false;
}

int unknownCommand(std::string_view word) {
    std::fprintf(stderr, "quorvel-cli: unknown command '%s'\n", std::string(word).c_str());
    printUsage();
    return 2;
}

}  // namespace

std::string versionText() { return std::string("quorvel-cli ") + QUORVEL_VERSION; }

void printHelp() {
    std::puts("用法：quorvel-cli COMMAND [选项...] [--] [路径...]");
    std::puts("      quorvel-cli help [COMMAND] | --help | --version");
    std::puts("Quorvel 的命令行：窗口里的批量命令，作用于命令行给出的文件。\n");
    std::puts("命令：");
    for (const Command& command : commands()) putEntry(command.name, command.help);
    putEntry("help [COMMAND]", "显示全部命令或一个命令的帮助");
    std::puts("\n各命令的选项：quorvel-cli help COMMAND，或 man quorvel-cli。");
    std::puts("接受路径的命令都可以用 --files-from FILE 读入路径（FILE 为 - 时读标准输入），每行一个；\n"
              "加 -0 时以 NUL 分隔。一次调用是一批操作、一条历史记录，撤销时整批撤回。");
    std::printf("%s\n%s\n", kNamesNote, kExitStatus);
}

void printHelp(const Command& command) {
    std::printf("用法：quorvel-cli %s\n%s。\n\n", usageLine(command).c_str(), command.help);
    bool legacy = false;
    for (const CommandOption& option : command.options) {
        putEntry(optionWords(option), option.help);
        // Any option that takes a legacy page adds the PAGE word list once, after the options.
        legacy = legacy || option.legacyPage;
    }
    putEntry("-h, --help", "显示本帮助");
    if (command.operands != nullptr) putEntry(command.operands, command.operandHelp);
    if (legacy) std::printf("\nPAGE：%s\n", legacyPageChoices().c_str());
    std::putchar('\n');
    if (hasZero(command)) std::printf("%s\n", kNamesNote);
    std::printf("%s\n", kExitStatus);
}

int runProgram(int argc, char** argv) {
    if (argc < 2) {
        printUsage();
        return 2;
    }
    const std::string_view word = argv[1];
    // Takes at most one word after it.
    if (word == "--help" || word == "-h" || word == "help") {
        if (argc > 3) {
            printUsage();
            return 2;
        }
        // With no word, about is "help"; when no command has that name, the general help is
        // printed.
        const std::string_view about = argc == 3 ? argv[2] : "help";
        const Command* command = findCommand(about);
        if (command == nullptr && about != "help") return unknownCommand(about);
        command == nullptr ? printHelp() : printHelp(*command);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (word == "--version") {
        if (argc != 2) {
            printUsage();
            return 2;
        }
        std::printf("%s\n", versionText().c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const Command* command = findCommand(word);
    if (command == nullptr) return unknownCommand(word);
    // argv + 2 skips the program and command words, so the command's parser starts at index 0.
    std::optional<Invocation> call = prepareInvocation(*command, argc - 2, argv + 2);
    if (!call) return 2;
    if (call->help) {
        printHelp(*command);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The pointers point into call's strings, which live until run returns. The trailing nullptr
    // ends the list as argv is ended, but the count given covers only the words.
    std::vector<char*> words;
    words.reserve(call->words.size() + 1);
    for (std::string& w : call->words) words.push_back(w.data());
    words.push_back(nullptr);
    return command->run(static_cast<int>(call->words.size()), words.data());
}

}  // namespace quorvel::cli
