#pragma once

#include "Recovery.h"

#include <span>
#include <string>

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
};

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

// Every usage line, on stderr.
void printUsage();

int runInsert(int argc, char** argv);
int runTags(int argc, char** argv);
int runScan(int argc, char** argv);
int runRename(int argc, char** argv);
int runRecovery(int argc, char** argv);
int runHistory(int argc, char** argv);
int runUndo(int argc, char** argv);

// What every command runs before it reads or changes a file: settles the insertions an
// earlier process left half done and tells on stderr what it did. A dry run also says that
// this was all it changed.
RecoveryReport settleFirst(const char* command, bool dryRun);

}  // namespace quorvel::cli
