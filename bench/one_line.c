/* The least a C program does that prints a line: what the utility's start-up is measured next to.
 */
#include <stdio.h>

int main(void) {
    puts("usage: one_line");
    return 0;
}
