// Any bytes as a flow file, in both forms: the reader returns a whole flow or nothing.
#include "FlowFiles.h"
#include "FuzzQtSupport.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // qUncompress warns of every damaged stream.
    dropQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (bool compressed : {false, true}) {
        size_t width = 0;
        size_t height = 0;
        float* buffer = parseFlowBytes(bytes, 1.0f, &width, &height, compressed);
        if (buffer != nullptr) {
            // Every value the header promised is there to read.
            volatile float last = buffer[width * height * 2 - 1];
            (void)last;
            std::free(buffer);
        }
    }
    return 0;
}
