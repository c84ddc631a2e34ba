/* read_and_rename FILE...: the least a program can do to rename tagged files: per file open,
 * fstat, read the first 1 KiB and the last 128 bytes, close, then rename it without replacing
 * to out/N.mp3. What the rename costs beyond the tag listing is mostly the kernel's rename. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char head[1024], tail[128], to[64];
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failed = 1;
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) == 0) {
            if (pread(fd, head, sizeof head, 0) < 0) failed = 1;
            if (st.st_size >= 128 && pread(fd, tail, sizeof tail, st.st_size - 128) < 0) failed = 1;
        }
        close(fd);
        snprintf(to, sizeof to, "out/%d.mp3", i);
        if (renameat2(AT_FDCWD, argv[i], AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
            perror(argv[i]);
            failed = 1;
        }
    }
    return failed;
}
