#pragma once

#include "Recovery.h"

#include <span>
#include <string>
#include <string_view>

namespace quorvel::cli {

// How an option is written in its command's usage.
enum class OptionUse {
    Optional,  // [--name VALUE]
    Required,  // --name VALUE
    OneOf,     // exactly one of the adjacent OneOf options: (--a A | --b B)
};

// One option of a command.
struct CommandOption {
    const char* name;   // "--legacy-encoding"; also taken as "--name=VALUE" where it has a value
    const char* value;  // the word for its value ("PAGE"), or nullptr for a flag
    const char* help;   // one line
    OptionUse use = OptionUse::Optional;
    // The value is the word of a legacy code page: the usage spells out every page's word.
    bool legacyPage = false;
    // "-z": the short form, written in the usage instead of the name.
    const char* shortName = nullptr;
};

// The options every command that takes paths shares, and the one every command shares; the
// words before the command's own parser sees its arguments take them (Invocation.h).
inline constexpr CommandOption kFilesFromRow{"--files-from", "FILE",
                                             "另从 FILE 读入路径，每行一个；FILE 为 - 时读标准输入"};
inline constexpr CommandOption kNullRow{"--null", nullptr, "--files-from 的路径以 NUL 分隔，而不是换行",
                                        OptionUse::Optional, false, "-0"};
inline constexpr CommandOption kZeroRow{"--zero", nullptr, "输出的每一行以 NUL 结尾，而不是换行；路径原样输出",
                                        OptionUse::Optional, false, "-z"};

// One terminal command: its word, what it does in one line, its options, what stands for its
// operands, and what runs it. run takes the arguments after the command word and returns the
// exit status (2 for a usage error).
struct Command {
    const char* name;
    const char* help;
    std::span<const CommandOption> options;
    const char* operands;     // "FILE...", or nullptr when the command takes none
    const char* operandHelp;  // one line, or nullptr
    int (*run)(int argc, char** argv);
};

// Every command, in the order the usage lists them.
std::span<const Command> commands();

// "tags [--legacy-encoding gb18030|...] [--] FILE...": the command's line of the usage.
std::string usageLine(const Command& command);

// The command named word; nullptr when there is none.
const Command* findCommand(std::string_view word);

// Every usage line, on stderr: what a call without a command word gets.
void printUsage();
// The one usage line of command, on stderr: what a usage error of that command gets.
void printUsage(const char* command);
// What the program and its commands do, on stdout: the whole help, or one command's.
void printHelp();
void printHelp(const Command& command);
// "quorvel-cli 1.7.0.0".
std::string versionText();

// quorvel-cli WORDS...: the help, the version, or the command named; its exit status.
int runProgram(int argc, char** argv);

int runInsert(int argc, char** argv);
int runTags(int argc, char** argv);
int runScan(int argc, char** argv);
int runRename(int argc, char** argv);
int runRecovery(int argc, char** argv);
int runHistory(int argc, char** argv);
int runUndo(int argc, char** argv);
int runCopy(int argc, char** argv);
int runMove(int argc, char** argv);
int runDelete(int argc, char** argv);

// What every command runs before it reads or changes a file: settles the insertions an
// earlier process left half done and tells on stderr what it did. A dry run also says that
// this was all it changed.
RecoveryReport settleFirst(const char* command, bool dryRun);

}  // namespace quorvel::cli
