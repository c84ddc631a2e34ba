#include "Commands.h"
#include "LegacyOption.h"
#include "Output.h"
#include "TagReaders.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

namespace {

int usageError(const std::string& why) {
    std::fprintf(stderr, "quorvel-cli tags: %s\n", why.c_str());
    printUsage("tags");
    return 2;
}

}  // namespace

// One line per file: the path as given, a tab and its tag summary.
int runTags(int argc, char** argv) {
    charset::LegacyCodePage page = charset::kDefaultLegacyCodePage;
    std::vector<const char*> files;
    bool operandsOnly = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string error;
        if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
            files.push_back(argv[i]);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (takeLegacyEncoding(argc, argv, i, page, error)) {
            if (!error.empty()) return usageError(error);
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (files.empty() && !outputStyle().listGiven) return usageError("no file given");
    (void)settleFirst("tags", false);

    std::string line;
    for (const char* file : files) {
        line.clear();
        appendName(line, file);
        line += '\t';
        line += SummarizeTags(file, page).summary;
        (void)putLine(stdout, line);
    }
    // A lost line (a full disk, a closed pipe) must not pass for a complete listing.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace quorvel::cli
