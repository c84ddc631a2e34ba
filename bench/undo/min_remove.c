/* min_remove TEXT FILE...: takes TEXT back out of the front of every FILE in place, the
   plainest way: read the whole file, compare its first bytes with TEXT, write the rest back
   from offset 0 and cut the file. No checks beyond counting failures; a reference for speed
   only. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* text = argv[1];
    const size_t textLength = strlen(text);
    char* buffer = NULL;
    size_t capacity = 0;
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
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
        if (length < textLength || pread(fd, buffer, length, 0) != (ssize_t)length ||
            memcmp(buffer, text, textLength) != 0) {
            failed = 1;
        } else if (pwrite(fd, buffer + textLength, length - textLength, 0) != (ssize_t)(length - textLength) ||
                   ftruncate(fd, (off_t)(length - textLength)) != 0) {
            failed = 1;
        }
        close(fd);
    }
    free(buffer);
    return failed;
}
