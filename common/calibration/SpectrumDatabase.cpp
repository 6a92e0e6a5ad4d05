/*
 * Holds the spectra used for calibration and caches what is solved from them. Loaders read tables
 * through the CSV reader and bring each curve onto one common grid of 1 nm steps, so users can
 * multiply curves sample by sample. Illuminants are addressed by list index, found by name or
 * colour temperature, and these indices also address the cached results. Solved matrices lie in
 * flat arrays sized by sensor slots and illuminant count, guarded by the mutex; loading that
 * changes either number resizes them. Shading maps sit in a short queue that takes no lock here.
 */
#include "SpectrumDatabase.h"

#include "CalibrationLogging.h"
#include "SpectralCsv.h"

#include <QDebug>
#include <QMutexLocker>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <mutex>

// Outside any namespace, as the resource initialiser requires.
static void initSpectraResource()
{
    Q_INIT_RESOURCE(spectra);
}

void registerSpectralResources()
{
    // May be called repeatedly and from several threads: the first call registers the resources
    // and the others wait for it to finish.
    static std::once_flag registered;
    std::call_once(registered, initSpectraResource);
}

namespace {

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// The colour temperatures the adapters ask for, with the illuminant each stands for.
const char* illuminantNameFor(int temperature)
{
    switch (temperature) {
    case 2856:
        return "A";
    case 3000:
        return "F12";
    case 3200:
        return "3200K";
    case 4000:
        return "F11";
    case 4230:
        return "F2";
    case 5003:
        return "D50";
    case 5503:
        return "D55";
    case 6504:
        return "D65";
    case 7504:
        return "D75";
    default:
        return "";
    }
}

// Drops the fraction, so 399.9 becomes 399. The limit also keeps the cast inside the range of int,
// outside which its result is undefined.
int truncated(double value)
{
    // Wavelengths from a file: anything that is not a sensible number of nanometres counts as 0.
    return std::isfinite(value) && std::fabs(value) < 1e6 ? static_cast<int>(value) : 0;
}

} // namespace

// Replaces the samples by one value per nanometre, both ends included; wavelengths the curve does
// not cover become 0. The fields first, last and step still describe the source grid afterwards,
// so a curve is resampled once, straight after loading.
void Spectrum::resample(int firstWavelength, int lastWavelength)
{
    std::vector<double> result(static_cast<size_t>(std::max(0, lastWavelength - firstWavelength + 1)), 0.0);
    const long long size = static_cast<long long>(values.size());
    // A curve without samples or with a step of 0 becomes all zeros, which also avoids a division
    // by zero below.
    if (size > 0 && step > 0) {
        // In 64 bits: first, last and step come from a file header.
        for (int w = std::max(firstWavelength, first); w <= std::min(lastWavelength, last); ++w) {
            const long long offset = static_cast<long long>(w) - first;
            const long long lower = offset / step;
            double value;
            // Also reached when the header promises a longer range than there are samples; the
            // last sample is then repeated up to the stated end.
            if (lower >= size - 1) {
                // At or above the highest sample.
                value = values.back();
            } else if (offset % step == 0) {
                value = values[static_cast<size_t>(lower)];
            } else {
                // Linear interpolation: for a curve from 400 in steps of 10, 414 nm has offset 14,
                // lower 1 and t = 0.4, so the value is 0.6 of sample 1 plus 0.4 of sample 2.
                const double t = static_cast<double>(offset - lower * step) / step;
                value = values[static_cast<size_t>(lower)] * (1.0 - t) + values[static_cast<size_t>(lower) + 1] * t;
            }
            result[static_cast<size_t>(w - firstWavelength)] = value;
        }
    }
    values = std::move(result);
}

SpectrumDatabase::SpectrumDatabase(int firstWavelength, int lastWavelength)
    : firstWavelength(firstWavelength)
    , lastWavelength(lastWavelength)
    , samples(std::max(0, lastWavelength - firstWavelength + 1))
{
}

// Replaces the whole list of the given kind, so a file that yields no columns leaves that kind
// empty. Other kinds than the range checked here are ignored.
void SpectrumDatabase::loadSpectra(const std::string& path, int kind)
{
    if (kind < Reflectance || kind > Observer) {
        return;
    }
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    // An unreadable file simply gives no curves.
    readSpectralCsv(toQString(path), columns, &headers);
    std::vector<Spectrum> curves;
    for (size_t i = 0; i < columns.size(); ++i) {
        Spectrum curve;
        if (!headers.empty()) {
            // Columns beyond the header's width borrow the grid and name of the first column.
            const SpectrumHeader& header = i < headers.size() ? headers[i] : headers[0];
            curve.name = header.name;
            curve.first = header.firstWavelength;
            curve.last = header.lastWavelength;
            curve.step = header.step;
        }
        curve.values = std::move(columns[i]);
        curve.resample(firstWavelength, lastWavelength);
        curves.push_back(std::move(curve));
    }
    // The caches are sized from the illuminant count, so the list has to be in place before they
    // are resized.
    spectraByKind[kind] = std::move(curves);
    if (kind == Illuminant) {
        resizeMatrixCaches();
    }
}

// Expects no header and at least five columns: wavelength, green, red, blue, green. Returns three
// curves in the order red, green, blue, which the solver relies on, or none when the file does not
// fit.
std::vector<Spectrum> SpectrumDatabase::readSensorFile(const std::string& path) const
{
    DoubleColumns columns;
    if (!readSpectralCsv(toQString(path), columns) || columns.size() < 5) {
        return {};
    }
    const std::vector<double>& wavelengths = columns[0];
    const size_t rows = wavelengths.size();
    for (size_t c = 1; c < 5; ++c) {
        // Lines of different lengths leave columns of different lengths; the loop below indexes
        // them all by the same row.
        if (columns[c].size() != rows) {
            return {};
        }
    }
    const int first = truncated(wavelengths.front());
    const int last = truncated(wavelengths.back());
    // The spacing of the first two rows stands for the whole file, so the wavelengths must be
    // evenly spaced. A single row gives step 0, and resample then yields zeros.
    const int step = rows > 1 ? truncated(std::fabs(wavelengths[0] - wavelengths[1])) : 0;
    std::vector<double> green(rows);
    for (size_t i = 0; i < rows; ++i) {
        // The two green sites of the mosaic count as one channel.
        green[i] = (columns[1][i] + columns[4][i]) / 2;
    }
    std::vector<Spectrum> curves(3);
    curves[0].values = columns[2];
    curves[0].name = "red";
    curves[1].values = std::move(green);
    curves[1].name = "green";
    curves[2].values = columns[3];
    curves[2].name = "blue";
    for (Spectrum& curve : curves) {
        curve.first = first;
        curve.last = last;
        curve.step = step;
        curve.resample(firstWavelength, lastWavelength);
    }
    return curves;
}

void SpectrumDatabase::loadSensorSensitivity(int slot, const std::string& path)
{
    if (slot < 0) {
        return;
    }
    // Slots may be loaded in any order; the ones skipped exist but are empty. The slot is the
    // outermost part of the cache index, so adding slots leaves the positions of solved matrices
    // as they were.
    if (slot >= sensorSlotCount()) {
        sensorSensitivities.resize(static_cast<size_t>(slot) + 1);
        resizeMatrixCaches();
    }
    // A missing or short file leaves the slot empty, which the solver refuses.
    sensorSensitivities[static_cast<size_t>(slot)] = readSensorFile(path);
}

// Each row of the list names a sensitivity file and its x and y position on the measurement grid.
// Rows that cannot be used are skipped, and the rest are added to the measurements already
// present.
void SpectrumDatabase::loadMeasurementCentres(const std::string& listPath, const std::string& directory)
{
    TextColumns list;
    readSpectralCsv(toQString(listPath), list);
    if (list.size() < 3) {
        return;
    }
    const size_t rows = std::min({list[0].size(), list[1].size(), list[2].size()});
    for (size_t row = 0; row < rows; ++row) {
        // Fields keep their line ends; the name is trimmed too, so a file saved with CR LF still works.
        const QString name = QString::fromLatin1(list[0][row].c_str()).trimmed();
        bool xOk = false;
        bool yOk = false;
        const int x = QString::fromLatin1(list[1][row].c_str()).trimmed().toInt(&xOk);
        const int y = QString::fromLatin1(list[2][row].c_str()).trimmed().toInt(&yOk);
        if (name.isEmpty() || !xOk || !yOk) {
            continue;
        }
        // The name is appended directly, so the directory has to end with a separator.
        std::vector<Spectrum> curves = readSensorFile(directory + name.toStdString());
        if (curves.empty()) {
            continue;
        }
        shadingMeasurements.push_back({std::move(curves), x, y});
    }
}

void SpectrumDatabase::addIlluminantFromFile(const std::string& path)
{
    qCDebug(lcCalibration).noquote() << "Adding illuminant from file " + toQString(path);
    // Index 0 is what findIlluminant also answers for "none": an exact name there counts as found, or
    // with no built-in list every request would add the same file again.
    const std::vector<Spectrum>& illuminants = spectraByKind[Illuminant];
    // A file added before is only selected again, which keeps its index and the solved matrices.
    if (findIlluminant(path) > 0 || (!illuminants.empty() && illuminants[0].name == path)) {
        customIlluminantName = path;
        qCDebug(lcCalibration) << "Illuminant already exist. Skipping...";
        return;
    }
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    if (!readSpectralCsv(toQString(path), columns, &headers) || headers.empty() || columns.empty()) {
        // On failure the earlier custom illuminant stays selected.
        return;
    }
    Spectrum curve;
    // The path serves as the name, not the one in the header, so that a later search for the path
    // finds this curve.
    curve.name = path;
    curve.first = headers[0].firstWavelength;
    curve.last = headers[0].lastWavelength;
    curve.step = headers[0].step;
    curve.values = std::move(columns[0]);
    curve.resample(firstWavelength, lastWavelength);
    // Added at the end, so the indices of the existing illuminants do not move.
    spectraByKind[Illuminant].push_back(std::move(curve));
    {
        // Every index depends on the illuminant count: all solved matrices are forgotten.
        QMutexLocker locker(&mutex);
        solvedMatrices.assign(solvedMatrices.size(), {});
        solvedGains.assign(solvedGains.size(), {});
    }
    resizeMatrixCaches();
    customIlluminantName = path;
}

// Matches any illuminant whose name contains the text and takes the first, so list order decides
// between several. No match gives 0, the same as a match at the first place.
int SpectrumDatabase::findIlluminant(const std::string& name) const
{
    if (name.empty()) {
        return 0;
    }
    const auto found = spectraByKind.find(Illuminant);
    if (found == spectraByKind.end()) {
        return 0;
    }
    const std::vector<Spectrum>& illuminants = found->second;
    for (size_t i = 0; i < illuminants.size(); ++i) {
        if (illuminants[i].name.find(name) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

int SpectrumDatabase::illuminantIndexFor(int temperature) const
{
    if (temperature < 0) {
        // A negative temperature asks for the custom illuminant, or the last in the list when none
        // was chosen. With a count of 0 this is -1, which the solver's range check refuses.
        return customIlluminantName.empty() ? illuminantCount() - 1 : findIlluminant(customIlluminantName);
    }
    return findIlluminant(illuminantNameFor(temperature));
}

int SpectrumDatabase::count(int kind) const
{
    const auto found = spectraByKind.find(kind);
    return found == spectraByKind.end() ? 0 : static_cast<int>(found->second.size());
}

// Joins the curves of a set into one new array, curve c starting at c times the sample count. The
// index selects a sensor slot or a measurement and is ignored for reflectances and observer. The
// result is never null; an unknown kind or index gives an empty array. Illuminants are served by
// illuminantValues instead.
std::shared_ptr<const std::vector<double>> SpectrumDatabase::spectra(int kind, int index) const
{
    auto result = std::make_shared<std::vector<double>>();
    const std::vector<Spectrum>* curves = nullptr;
    if (kind == Reflectance || kind == Observer) {
        const auto found = spectraByKind.find(kind);
        if (found != spectraByKind.end()) {
            curves = &found->second;
        }
    } else if (kind == SensorSensitivity) {
        if (index >= 0 && index < sensorSlotCount()) {
            curves = &sensorSensitivities[static_cast<size_t>(index)];
        }
    } else if (kind == ShadingMeasurement) {
        if (index >= 0 && index < measurementCount()) {
            curves = &shadingMeasurements[static_cast<size_t>(index)].curves;
        }
    } else {
        qCDebug(lcCalibration) << "Asked for data that doesn't exist!";
        return result;
    }
    if (curves) {
        result->reserve(curves->size() * static_cast<size_t>(samples));
        for (const Spectrum& curve : *curves) {
            result->insert(result->end(), curve.values.begin(), curve.values.end());
        }
    }
    return result;
}

// The pointer refers to the stored curve without copying, so it holds only as long as the
// illuminant list is left alone. Null for an index out of range.
const double* SpectrumDatabase::illuminantValues(int index) const
{
    const auto found = spectraByKind.find(Illuminant);
    if (found == spectraByKind.end() || index < 0 || index >= static_cast<int>(found->second.size())) {
        return nullptr;
    }
    return found->second[static_cast<size_t>(index)].values.data();
}

std::pair<int, int> SpectrumDatabase::measurementCentre(int index) const
{
    if (index < 0 || index >= measurementCount()) {
        return {0, 0};
    }
    const ShadingMeasurementData& measurement = shadingMeasurements[static_cast<size_t>(index)];
    return {measurement.x, measurement.y};
}

// At least one slot is counted, so there is room for slot 0 before any sensor is loaded. Resizing
// keeps what is already stored; a changed illuminant count shifts the positions, so entries solved
// before must be cleared first.
void SpectrumDatabase::resizeMatrixCaches()
{
    const size_t n = static_cast<size_t>(illuminantCount());
    const size_t entries = static_cast<size_t>(std::max(1, sensorSlotCount())) * n * n;
    QMutexLocker locker(&mutex);
    solvedMatrices.resize(entries);
    solvedGains.resize(entries);
}

// The caller holds the mutex, as the size of the cache is read here. With 10 illuminants, slot 1,
// source 2 and target 3 give 3 + 10 x (2 + 10 x 1) = 123. The product is formed in 64 bits; -1
// means there is no such entry.
int SpectrumDatabase::cacheIndex(int sensorSlot, int source, int target) const
{
    const int n = illuminantCount();
    if (sensorSlot < 0 || source < 0 || target < 0 || source >= n || target >= n) {
        return -1;
    }
    const long long index = target + static_cast<long long>(n) * (source + static_cast<long long>(n) * sensorSlot);
    return index < static_cast<long long>(solvedMatrices.size()) ? static_cast<int>(index) : -1;
}

bool SpectrumDatabase::findSolvedMatrix(int& sensorSlot, std::array<float, matrixSize>& matrix,
                                        std::array<float, matrixSize>& gains, int source, int target) const
{
    // An unknown slot becomes 0 in the caller's variable as well, even when nothing is found, so
    // that solving and storing go on with the same slot.
    if (sensorSlot < 0 || sensorSlot >= sensorSlotCount()) {
        sensorSlot = 0;
    }
    QMutexLocker locker(&mutex);
    const int index = cacheIndex(sensorSlot, source, target);
    if (index < 0) {
        return false;
    }
    const std::vector<double>& storedMatrix = solvedMatrices[static_cast<size_t>(index)];
    const std::vector<double>& storedGains = solvedGains[static_cast<size_t>(index)];
    // An entry still empty has not been solved yet.
    if (storedMatrix.size() < matrixSize || storedGains.size() < matrixSize) {
        return false;
    }
    for (int i = 0; i < matrixSize; ++i) {
        matrix[static_cast<size_t>(i)] = static_cast<float>(storedMatrix[static_cast<size_t>(i)]);
        gains[static_cast<size_t>(i)] = static_cast<float>(storedGains[static_cast<size_t>(i)]);
    }
    return true;
}

void SpectrumDatabase::storeSolvedMatrix(int sensorSlot, const std::array<float, matrixSize>& matrix,
                                         const std::array<float, matrixSize>& gains, int source, int target)
{
    QMutexLocker locker(&mutex);
    const int index = cacheIndex(sensorSlot, source, target);
    if (index < 0) {
        return;
    }
    std::vector<double>& storedMatrix = solvedMatrices[static_cast<size_t>(index)];
    std::vector<double>& storedGains = solvedGains[static_cast<size_t>(index)];
    // Fills an empty entry. Were it already filled, the earlier result would stay in force, since
    // the lookup reads the first nine values.
    storedMatrix.insert(storedMatrix.end(), matrix.begin(), matrix.end());
    storedGains.insert(storedGains.end(), gains.begin(), gains.end());
}

// A hit needs the exact size and both illuminants; maps are not rescaled. The queue is used
// without the mutex, so callers must not run this together with storeShadingMaps.
bool SpectrumDatabase::findShadingMaps(int width, int height, std::vector<float>& red, std::vector<float>& green,
                                       std::vector<float>& blue, int source, int target) const
{
    for (const ShadingMapCacheEntry& entry : shadingMapCache) {
        if (entry.width == width && entry.height == height && entry.sourceIlluminant == source &&
            entry.targetIlluminant == target) {
            red = entry.red;
            green = entry.green;
            blue = entry.blue;
            return true;
        }
    }
    return false;
}

void SpectrumDatabase::storeShadingMaps(int width, int height, const std::vector<float>& red,
                                        const std::vector<float>& green, const std::vector<float>& blue, int source,
                                        int target)
{
    shadingMapCache.push_back({width, height, red, green, blue, source, target});
    // The oldest entry leaves first; being found does not renew an entry's place. Entries are not
    // compared on storing, so a store is meant to follow a failed lookup.
    if (shadingMapCache.size() > static_cast<size_t>(shadingMapCacheSize)) {
        shadingMapCache.pop_front();
    }
}
