// Prints the program folder as the program itself finds it.
#include "ProgramFiles.h"

#include <cstdio>

int main() {
    const std::string folder = quorvel::programFolder();
    std::fwrite(folder.data(), 1, folder.size(), stdout);
    return folder.empty() ? 1 : 0;
}
