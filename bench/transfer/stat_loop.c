/* The reference for drop missing: read the paths, one per line, then stat each in order and
   count the missing ones. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* in = fopen(argv[1], "r");
    if (!in) return 1;
    size_t cap = 1 << 20, n = 0;
    char** paths = malloc(cap * sizeof *paths);
    char* line = NULL;
    size_t len = 0;
    ssize_t got;
    while ((got = getline(&line, &len, in)) > 0) {
        if (line[got - 1] == '\n') line[got - 1] = 0;
        if (n == cap) paths = realloc(paths, (cap *= 2) * sizeof *paths);
        paths[n++] = strdup(line);
    }
    fclose(in);
    size_t missing = 0;
    struct stat st;
    for (size_t i = n; i-- > 0;) missing += stat(paths[i], &st) != 0;
    printf("%zu entries left\n", n - missing);
    return 0;
}
