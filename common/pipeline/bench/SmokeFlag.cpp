/*
 * Compacts the arguments in place, keeping their order and the program name, and ends the list
 * with a null pointer.
 */
#include "SmokeFlag.h"

#include <cstring>

bool takeSmokeFlag(int* argc, char** argv)
{
    bool smoke = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return smoke;
}
