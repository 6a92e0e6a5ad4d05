// Any bytes as a spectral CSV file, read back the way the colour tools read them: the first byte
// picks the columns' type and whether a header is wanted, the rest is the file (both layouts, the
// plain one and the spectrometer export). A file the reader takes has a first column.
#include "FuzzQtSupport.h"
#include "SpectralCsv.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

template <class Columns>
void readBack(const QString& path, const QByteArray& bytes, bool withHeaders)
{
    Columns columns;
    std::vector<SpectrumHeader> headers;
    const bool taken = readSpectralCsv(path, columns, withHeaders ? &headers : nullptr);
    if (taken && (columns.empty() || columns[0].empty())) {
        std::abort();
    }
    Columns parsed;
    parseSpectralCsv(bytes, parsed, withHeaders ? &headers : nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dropQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const std::string path = "/tmp/spectral_csv_fuzz_" + std::to_string(getpid()) + ".csv";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);
    const QString file = QString::fromStdString(path);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const bool withHeaders = data[0] & 1;
    switch (data[0] >> 1 & 3) {
    case 0:
        readBack<FloatColumns>(file, bytes, withHeaders);
        break;
    case 1:
        readBack<DoubleColumns>(file, bytes, withHeaders);
        break;
    default:
        readBack<TextColumns>(file, bytes, withHeaders);
        break;
    }
    std::remove(path.c_str());
    return 0;
}
