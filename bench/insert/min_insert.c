/* min_insert TEXT FILE... [-t TEXT FILE...]...: puts TEXT in front of every FILE in place,
   the plainest way: read the whole file, write text and content back from offset 0; "-t"
   gives the bytes for the files after it (a text already in their encoding). No checks
   beyond counting failures; a reference for speed only. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* text = argv[1];
    size_t textLength = strlen(text);
    char* buffer = NULL;
    size_t capacity = 0;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            text = argv[++i];
            textLength = strlen(text);
            continue;
        }
        const int fd = open(argv[i], O_RDWR);
        if (fd < 0) {
            failed = 1;
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) failed = 1;
        const size_t length = (size_t)st.st_size;
        if (length > capacity) {
            buffer = realloc(buffer, length);
            capacity = length;
        }
        if (pread(fd, buffer, length, 0) != (ssize_t)length) failed = 1;
        struct iovec parts[2] = {{(void*)text, textLength}, {buffer, length}};
        if (pwritev(fd, parts, 2, 0) != (ssize_t)(textLength + length)) failed = 1;
        close(fd);
    }
    free(buffer);
    return failed;
}
