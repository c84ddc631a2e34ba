#include "Commands.h"

#include <cstring>

int main(int argc, char** argv) {
    using namespace quorvel::cli;
    if (argc >= 2)
        for (const Command& command : commands())
            if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    printUsage();
    return 2;
}
