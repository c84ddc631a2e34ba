#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace quorvel::cli {

void printUsage() {
    std::fputs(
        "usage: quorvel-cli insert [--end] (--text TEXT | --text-file FILE) [--] FILE...\n"
        "       quorvel-cli tags FILE...\n",
        stderr);
}

}  // namespace quorvel::cli

int main(int argc, char** argv) {
    using namespace quorvel::cli;
    if (argc >= 2 && std::strcmp(argv[1], "insert") == 0) return runInsert(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "tags") == 0) return runTags(argc - 2, argv + 2);
    printUsage();
    return 2;
}
