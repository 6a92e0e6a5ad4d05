#pragma once

#include <OpenEXR/ImfIO.h>
#include <QFile>
#include <QString>

// An OpenEXR input stream over a QFile, so that EXR files are opened by Qt's file names. Failures
// are std::runtime_error, which the reader turns into its error text. One reader thread.
class ExrInputStream : public Imf::IStream
{
public:
    // Throws "Error while opening file" when the file cannot be opened for reading.
    explicit ExrInputStream(const QString& fileName);
    ~ExrInputStream() override;

    // Throws "Error while reading" when fewer than n bytes are left; true while more data follow.
    bool read(char c[], int n) override;
    uint64_t tellg() override;
    void seekg(uint64_t pos) override;

private:
    QFile file;
};
