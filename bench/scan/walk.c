/* The reference for the scan bars: the plainest recursive opendir/readdir walk that prints
 * every file whose name ends in the pattern's suffix, letters in either case, and does not
 * enter folders whose name begins with a dot. Usage: scan_walk_c SUFFIX FOLDER */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

static const char* suffix;
static size_t suffixLength;
static char path[8192];

static void walk(size_t length) {
    DIR* dir = opendir(path);
    if (!dir) return;
    struct dirent* e;
    while ((e = readdir(dir)) != NULL) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        const size_t nameLength = strlen(name);
        if (length + 1 + nameLength + 1 > sizeof path) continue;
        path[length] = '/';
        memcpy(path + length + 1, name, nameLength + 1);
        int type = e->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (stat(path, &st) != 0) type = DT_UNKNOWN;
            else type = S_ISREG(st.st_mode) ? DT_REG : (S_ISDIR(st.st_mode) && type != DT_LNK ? DT_DIR : DT_UNKNOWN);
        }
        if (type == DT_REG) {
            if (nameLength >= suffixLength && strcasecmp(name + nameLength - suffixLength, suffix) == 0) {
                fputs(path, stdout);
                putchar('\n');
            }
        } else if (type == DT_DIR && name[0] != '.') {
            walk(length + 1 + nameLength);
        }
        path[length] = 0;
    }
    closedir(dir);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: scan_walk_c SUFFIX FOLDER\n", stderr);
        return 2;
    }
    suffix = argv[1];
    suffixLength = strlen(suffix);
    size_t length = strlen(argv[2]);
    if (length + 1 > sizeof path) return 2;
    memcpy(path, argv[2], length + 1);
    while (length > 1 && path[length - 1] == '/') path[--length] = 0;
    walk(length);
    return fflush(stdout) == 0 ? 0 : 1;
}
