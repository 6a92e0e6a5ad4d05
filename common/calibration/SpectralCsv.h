#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Reads comma-separated spectral tables: one column per field, in line order. Two layouts: the
// plain one, whose optional five-line header ends in "<--END_OF_HEADER-->", and the spectrometer
// export, whose first line begins with "Date Saved,". Both readers append to the outputs without
// clearing them first. Plain functions without state; callers may use them from any thread.

// One per column: its name and wavelength grid in nm.
struct SpectrumHeader
{
    std::string name;
    int32_t firstWavelength = 0;
    int32_t lastWavelength = 0;
    int32_t step = 0;
};

using FloatColumns = std::vector<std::vector<float>>;
using DoubleColumns = std::vector<std::vector<double>>;
using TextColumns = std::vector<std::vector<std::string>>;

// Reads a file (a Qt resource path works too); headers null means the file has none. False when
// the file cannot be read, a header or export data line is malformed, or column 0 has no value.
bool readSpectralCsv(const QString& path, FloatColumns& columns, std::vector<SpectrumHeader>* headers = nullptr);
bool readSpectralCsv(const QString& path, DoubleColumns& columns, std::vector<SpectrumHeader>* headers = nullptr);
bool readSpectralCsv(const QString& path, TextColumns& columns, std::vector<SpectrumHeader>* headers = nullptr);

// Reads text held in memory in the plain layout, line by line; text after the last line feed is
// not read. The caller looks at the columns to tell whether anything was read.
void parseSpectralCsv(const QByteArray& bytes, FloatColumns& columns, std::vector<SpectrumHeader>* headers = nullptr);
void parseSpectralCsv(const QByteArray& bytes, DoubleColumns& columns, std::vector<SpectrumHeader>* headers = nullptr);
void parseSpectralCsv(const QByteArray& bytes, TextColumns& columns, std::vector<SpectrumHeader>* headers = nullptr);
