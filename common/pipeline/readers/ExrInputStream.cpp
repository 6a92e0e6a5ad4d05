/*
 * Adapts a QFile to the calls OpenEXR makes: the constructor opens the file or throws, so a
 * constructed stream has an open file, and a short read becomes an exception rather than a return
 * value.
 */
#include "ExrInputStream.h"

#include <stdexcept>

ExrInputStream::ExrInputStream(const QString& fileName)
    : Imf::IStream(fileName.toUtf8().constData())
    , file(fileName)
{
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Error while opening file");
    }
}

ExrInputStream::~ExrInputStream() = default;

bool ExrInputStream::read(char c[], int n)
{
    if (n < 0 || file.read(c, n) != n) {
        throw std::runtime_error("Error while reading");
    }
    return !file.atEnd();
}

uint64_t ExrInputStream::tellg()
{
    return uint64_t(file.pos());
}

void ExrInputStream::seekg(uint64_t pos)
{
    file.seek(qint64(pos));
}
