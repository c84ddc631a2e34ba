#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace quorvel::cli {

namespace {
constexpr Command kCommands[] = {
    {"insert",
     "insert [--end] [--as-typed] [--legacy-encoding gb18030|big5|shift-jis|euc-kr|cp1252] [--dry-run] (--text TEXT | --text-file FILE) [--] FILE...",
     runInsert},
    {"tags", "tags [--legacy-encoding gb18030|big5|shift-jis|euc-kr|cp1252] [--] FILE...", runTags},
    {"scan", "scan [--pattern PATTERN] [--] FOLDER...", runScan},
    {"rename",
     "rename --to FOLDER [--dry-run] [--replace-forbidden] [--no-lyrics] [--legacy-encoding gb18030|big5|shift-jis|euc-kr|cp1252] [--] FILE...",
     runRename},
    {"recovery", "recovery [--forget PATH]", runRecovery},
    {"history", "history", runHistory},
    {"undo", "undo [--dry-run]", runUndo},
};
}  // namespace

void printUsage() {
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        std::fprintf(stderr, "%s quorvel-cli %s\n", i == 0 ? "usage:" : "      ", kCommands[i].usage);
}

}  // namespace quorvel::cli

int main(int argc, char** argv) {
    using namespace quorvel::cli;
    if (argc >= 2)
        for (const Command& command : kCommands)
            if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    printUsage();
    return 2;
}
