// A stand-in for a CPU backend module that someone planted where the tool must not look: it
// scores higher than any real variant, and loading it leaves a line in the file named by
// PLANTED_BACKEND_MARKER.
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void reportLoading(void) {
    const char* marker = getenv("PLANTED_BACKEND_MARKER");
    if (marker == NULL) {
        return;
    }
    FILE* file = fopen(marker, "a");
    if (file == NULL) {
        return;
    }
    fputs("loaded\n", file);
    fclose(file);
}

__attribute__((visibility("default"))) int ggml_backend_score(void) { return 1 << 20; }
