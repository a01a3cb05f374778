/* The browser opener that the boot-load run starts, for the memory benchmark: it appends the URL
 * it is given to "urls" beside itself and ends, opening nothing. Linked as the utility is, so
 * that it stays smaller than the utility: the run waits for its opener, and wait4 reports the
 * largest peak of the run and of the children it waited for.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - sizeof "urls");
    if (n <= 0 || argc < 2) return 1;
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    if (slash == NULL) return 1;
    strcpy(slash + 1, "urls");
    FILE* f = fopen(path, "a");
    if (f == NULL) return 1;
    fprintf(f, "%s\n", argv[1]);
    return fclose(f) == 0 ? 0 : 1;
}
