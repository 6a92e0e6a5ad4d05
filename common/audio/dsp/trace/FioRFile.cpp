/*
 * Copies a variable's raw bytes to or from a stream, one fixed-size block per call, ignoring the
 * object and buffer arguments because the constructor fixed both the address and the length. open
 * has to succeed before blocks can move; a call in the other direction does nothing and reports
 * success.
 */
#include "FioRFile.h"

FIO_RFILE::FIO_RFILE(void* tracedValues, size_t bytes)
    : values(tracedValues)
    , bytesPerBlock(bytes)
{
}

FIO_RFILE::~FIO_RFILE()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

int FIO_RFILE::open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name,
                    const char* mode, char traceLetter, const FioFormatter* traceFormatter, std::string& errorOut)
{
    const int result = FIO_FILE::open(readPrefix, writePrefix, name, mode, traceLetter, traceFormatter, errorOut);
    if (result == 0) {
        // Without a buffer of its own the stream would allocate one at its first block.
        streamBuffer.assign(BUFSIZ, 0);
        // setvbuf has to come after opening and before the first transfer on the stream.
        std::setvbuf(file, streamBuffer.data(), _IOFBF, streamBuffer.size());
    }
    return result;
}

int FIO_RFILE::read_trace(int64_t, void*, std::string& errorOut)
{
    if (direction != 0) {
        return 0;
    }
    if (!file || !values) {
        errorOut = "Internal FIO_FILE::read_trace error: " + path;
        return 1;
    }
    const size_t n = std::fread(values, 1, bytesPerBlock, file);
    if (n == bytesPerBlock) {
        return 0;
    }
    // Only a stop exactly between blocks counts as the end: with 256-byte blocks, 100 leftover
    // bytes give 1, not 2.
    if (n == 0 && std::feof(file)) {
        errorOut = "End of file " + path;
        return 2;
    }
    errorOut = "Cannot read " + path;
    return 1;
}

int FIO_RFILE::trace_write(int64_t index, void*, char*, size_t, std::string& errorOut)
{
    if (direction != 1 || index < 0) {
        return 0;
    }
    if (!file || !values) {
        errorOut = "Internal trace_write error" + path;
        return 1;
    }
    if (std::fwrite(values, 1, bytesPerBlock, file) != bytesPerBlock) {
        errorOut = "Cannot write " + path;
        return 1;
    }
    return 0;
}
