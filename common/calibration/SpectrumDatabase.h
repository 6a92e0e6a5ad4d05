#pragma once

#include <QMutex>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Makes the built-in spectral resources (":/spectra/") of this static library readable; idempotent.
void registerSpectralResources();

// The families of curves; the numbers are part of the interface.
enum SpectrumKind
{
    Reflectance = 0,
    Illuminant = 1,
    Observer = 2,
    SensorSensitivity = 3,
    ShadingMeasurement = 4,
};

// One sampled curve. first, last and step keep the grid the curve was read with; resampling changes
// only the values.
struct Spectrum
{
    std::vector<double> values;
    std::string name;
    int first = 0;
    int last = 0;
    int step = 0;

    // One value per nanometre of firstWavelength ... lastWavelength: linear between the curve's samples,
    // 0 outside its first ... last.
    void resample(int firstWavelength, int lastWavelength);
};

// Red, green and blue sensitivities measured at one sensor position.
struct ShadingMeasurementData
{
    std::vector<Spectrum> curves;
    int x = 0;
    int y = 0;
};

struct ShadingMapCacheEntry
{
    int width = 0;
    int height = 0;
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    int sourceIlluminant = 0;
    int targetIlluminant = 0;
};

// Every spectral curve the colour solver works with, on one 1 nm grid, and the solver's result caches.
// Built once by the spectral calibration holder and kept for the life of the process.
// Threads: loading runs under the holder's mutex; the solver's calls come one at a time from the
// image-processing adapters (under the image-processing wrapper's lock). mutex guards the two matrix
// caches (lookups and appends), so a lookup never reads an entry while it is being appended.
class SpectrumDatabase
{
public:
    static constexpr int matrixSize = 9;
    static constexpr int shadingMapCacheSize = 16;

    SpectrumDatabase(int firstWavelength, int lastWavelength);

    // Kinds 0, 1 and 2: a file with a header; its columns replace the curves of that kind. An
    // unreadable file leaves the kind empty.
    void loadSpectra(const std::string& path, int kind);
    // A headerless file of five columns (wavelength, then four channels) into sensor slot slot.
    void loadSensorSensitivity(int slot, const std::string& path);
    // A list of (file name, x, y) rows; each named file of directory becomes one shading measurement.
    void loadMeasurementCentres(const std::string& listPath, const std::string& directory);
    // The custom illuminant, named after its path; a path added before is only made current again.
    void addIlluminantFromFile(const std::string& path);

    // Index of the first illuminant whose name contains name; 0 when name is empty or none does.
    int findIlluminant(const std::string& name) const;
    // The illuminant of a colour temperature in K from the fixed table; negative: the custom one.
    int illuminantIndexFor(int temperature) const;

    int count(int kind) const;
    int sampleCount() const { return samples; }
    // Kinds 0 and 2: all curves of the kind one after another; kinds 3 and 4: the red, green and blue
    // curves of slot (measurement) index. Anything else, or an index out of range: an empty array.
    std::shared_ptr<const std::vector<double>> spectra(int kind, int index) const;
    // sampleCount() values of illuminant index; null when index is out of range.
    const double* illuminantValues(int index) const;
    int measurementCount() const { return static_cast<int>(shadingMeasurements.size()); }
    std::pair<int, int> measurementCentre(int index) const;
    int sensorSlotCount() const { return static_cast<int>(sensorSensitivities.size()); }

    // A sensor slot not loaded becomes 0, and the caller sees that. False when the entry is empty.
    bool findSolvedMatrix(int& sensorSlot, std::array<float, matrixSize>& matrix, std::array<float, matrixSize>& gains,
                          int source, int target) const;
    void storeSolvedMatrix(int sensorSlot, const std::array<float, matrixSize>& matrix,
                           const std::array<float, matrixSize>& gains, int source, int target);

    // Oldest to newest; on a hit the three maps are copied out.
    bool findShadingMaps(int width, int height, std::vector<float>& red, std::vector<float>& green,
                         std::vector<float>& blue, int source, int target) const;
    // Drops the oldest entry past 16.
    void storeShadingMaps(int width, int height, const std::vector<float>& red, const std::vector<float>& green,
                          const std::vector<float>& blue, int source, int target);

    const std::string& customIlluminant() const { return customIlluminantName; }

private:
    std::vector<Spectrum> readSensorFile(const std::string& path) const;
    void resizeMatrixCaches();
    // -1 when the entry lies outside the caches.
    int cacheIndex(int sensorSlot, int source, int target) const;
    int illuminantCount() const { return count(Illuminant); }

    int firstWavelength;
    int lastWavelength;
    int samples;
    std::map<int, std::vector<Spectrum>> spectraByKind;
    std::vector<std::vector<Spectrum>> sensorSensitivities;
    std::vector<ShadingMeasurementData> shadingMeasurements;
    std::vector<std::vector<double>> solvedMatrices;
    std::vector<std::vector<double>> solvedGains;
    std::deque<ShadingMapCacheEntry> shadingMapCache;
    std::string customIlluminantName;
    mutable QMutex mutex;
};
