#include "Commands.h"
#include "TagReaders.h"

#include <cstdio>
#include <string>

// One line per file: the path as given, a tab and its tag summary.
int quorvel::cli::runTags(int argc, char** argv) {
    if (argc < 1) {
        printUsage();
        return 2;
    }
    (void)settleFirst("tags", false);
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line.assign(argv[i]);
        line += '\t';
        line += SummarizeTags(argv[i]).summary;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // A lost line (a full disk, a closed pipe) must not pass for a complete listing.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
