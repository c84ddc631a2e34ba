#pragma once

#include "Recovery.h"

namespace quorvel::cli {

// One terminal command: its word, its usage line, and what runs it. run takes the arguments
// after the command word and returns the exit status (2 for a usage error).
struct Command {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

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

// Every usage line, on stderr.
void printUsage();

}  // namespace quorvel::cli
