#pragma once

#include <cstring>

// For the fuzzers of readers that parse JSON or start the program's cloud objects: Qt 5.15's JSON parser
// loses the value of a key that comes twice in an object, and Qt's caches grow on first use, so libFuzzer's
// leak check after each input that leaves memory behind would scan the heap on most inputs and take most
// of the run. Leaks are still found when the run ends (LeakSanitizer's check at exit); a flag given on
// the command line still wins, since it comes after this one.
inline void leakCheckAtExitOnly(int* argc, char*** argv)
{
    static char flag[] = "-detect_leaks=0";
    static char* arguments[256];
    if (*argc < 1 || *argc > 254)
        return;
    arguments[0] = (*argv)[0];
    arguments[1] = flag;
    std::memcpy(arguments + 2, *argv + 1, sizeof(char*) * std::size_t(*argc - 1));
    arguments[*argc + 1] = nullptr;
    ++*argc;
    *argv = arguments;
}
