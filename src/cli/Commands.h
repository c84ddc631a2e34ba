#pragma once

namespace quorvel::cli {

// Each takes the arguments after its command word and returns the process exit status.
int runInsert(int argc, char** argv);
int runTags(int argc, char** argv);

// Printed for a usage error, with exit status 2.
void printUsage();

}  // namespace quorvel::cli
