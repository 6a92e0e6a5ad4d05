/*
 * Opens a file for reading or writing and moves trace records through it with the caller's
 * formatter. A successful open must come first; after it, reading acts on input files and writing
 * on output files, and each returns 0 without doing anything for the other direction.
 */
#include "FioFile.h"

#include <cstring>

FIO_FILE::~FIO_FILE()
{
    if (file) {
        std::fclose(file);
    }
}

int FIO_FILE::open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name,
                   const char* mode, char traceLetter, const FioFormatter* traceFormatter, std::string& errorOut)
{
    const std::string m = mode ? mode : "";
    if (m == "rb" || m == "rt") {
        direction = 0;
        path = readPrefix + name;
    } else if (m == "wb" || m == "wt" || m == "ab" || m == "at") {
        direction = 1;
        path = writePrefix + name;
    } else {
        errorOut = "Use modes rb, rt, wb, wt, ab, or at. Cannot open file " + name;
        return 1;
    }
    // A bad mode has already returned, leaving an earlier stream open. From here on that stream is
    // replaced, and a failed fopen leaves null, so the destructor does not close it twice.
    if (file) {
        std::fclose(file);
    }
    file = std::fopen(path.c_str(), m.c_str());
    if (!file) {
        errorOut = "Cannot open file " + path;
        return 1;
    }
    formatter = traceFormatter;
    letter = traceLetter;
    return 0;
}

int FIO_FILE::read_trace(int64_t index, void* object, std::string& errorOut)
{
    if (direction != 0) {
        return 0;
    }
    if (!formatter || !formatter->read || !file) {
        errorOut = "Internal FIO_FILE::read_trace error: " + path;
        return 1;
    }
    // Codes 1 (error) and 2 (end of file) pass through; other non-zero codes, such as -3, become
    // 1.
    const int r = formatter->read(index, object, file);
    if (r == 1) {
        errorOut = "Cannot read " + path;
    } else if (r == 2) {
        errorOut = "End of file " + path;
    } else if (r != 0) {
        errorOut = "Cannot read " + path;
        return 1;
    }
    return r;
}

int FIO_FILE::trace_write(int64_t index, void* object, char* buffer, size_t bufferSize, std::string& errorOut)
{
    if (direction != 1) {
        return 0;
    }
    if (!formatter || !formatter->write || !buffer || !file) {
        errorOut = "Internal trace_write error" + path;
        return 1;
    }
    const size_t n = formatter->write(index, object, buffer, bufferSize);
    // Tested before fwrite, which would otherwise read past the buffer: 300 reported for 256 bytes
    // writes nothing.
    if (n > bufferSize) {
        errorOut = "Trace buffer overflow" + path;
        return 1;
    }
    if (std::fwrite(buffer, 1, n, file) != n) {
        errorOut = "Cannot write " + path;
        return 1;
    }
    return 0;
}
