#pragma once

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

// Every usage line, on stderr.
void printUsage();

}  // namespace quorvel::cli
