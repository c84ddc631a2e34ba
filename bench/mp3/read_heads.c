/* The reference: reads what the tag summary reads and nothing more, the last 128 and the
 * first 512 bytes of every file named, and prints a line per file as quorvel-cli does. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    char tail[128];
    char head[512];
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0) {
            printf("%s\t-\n", argv[i]);
            continue;
        }
        ssize_t tailRead = -1;
        if (lseek(fd, -128, SEEK_END) >= 0) tailRead = read(fd, tail, sizeof tail);
        ssize_t headRead = pread(fd, head, sizeof head, 0);
        close(fd);
        printf("%s\t%c%c\n", argv[i], tailRead == 128 && memcmp(tail, "TAG", 3) == 0 ? '1' : '-',
               headRead >= 3 && memcmp(head, "ID3", 3) == 0 ? '2' : '-');
    }
    return 0;
}
