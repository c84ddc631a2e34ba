// insert_chunk_probe FILE SIZE...: inserts one byte at the front of FILE once per chunk
// size (suffix K or M) and prints the time each took, to choose the chunk size.
#include "InsertBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: insert_chunk_probe FILE SIZE...\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        char* unit = nullptr;
        std::size_t chunk = std::strtoull(argv[i], &unit, 10);
        if (*unit == 'K') chunk <<= 10;
        if (*unit == 'M') chunk <<= 20;
        const int fd = ::open(argv[1], O_RDWR);
        if (fd < 0) return 1;
        ::sync();
        const auto start = std::chrono::steady_clock::now();
        const int rc = quorvel::detail::insertBytesAt(fd, 0, "x", {chunk});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ::close(fd);
        std::printf("  chunk %-6s %.3f s%s\n", argv[i], took.count(), rc == 0 ? "" : " (failed)");
    }
    return 0;
}
