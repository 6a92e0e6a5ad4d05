#pragma once

#include <array>
#include <string>
#include <vector>

class SpectrumDatabase;

// Solves colour-correction matrices, white-balance gains and colour-shading maps from the spectra of
// the database, for a scene lit by the illuminant of a colour temperature.
// Threads: no lock of its own. The image-processing adapters call it one at a time (under the
// image-processing wrapper's lock); results are cached in the database, whose mutex guards the matrix caches.
class SpectralSolver
{
public:
    using Rgb = std::array<double, 3>;
    using Lab = std::array<double, 3>;
    using Matrix = std::array<double, 9>;

    static constexpr int chromaticPatchCount = 18;
    static constexpr int neutralPatchCount = 6;

    explicit SpectralSolver(SpectrumDatabase* database);

    // Matrix (applied row by row) and diagonal gains that take the camera's raw RGB under the scene
    // illuminant of temperature (negative: the custom illuminant) to the chart's linear RGB under the
    // target illuminant. False when the outputs were not written.
    bool colorCorrectionMatrix(int sensor, std::array<float, 9>& matrix, std::array<float, 9>& gains, int temperature);
    // Per-channel gain maps of width x height, row by row, that even out the camera's colour shading.
    bool colorShadingMaps(int width, int height, std::vector<float>& red, std::vector<float>& green,
                          std::vector<float>& blue, int temperature);

    void setMeasurementGridSize(int width, int height);
    int setTargetIlluminant(const std::string& name);
    int setTargetIlluminant(int temperature);
    void setReferencePatch(int patch);
    SpectrumDatabase* database() const { return spectrumDatabase; }

    // The steps of the matrix fit, open to tests.
    static Lab labFromLinearRgb(const Rgb& rgb);
    // CIEDE2000 without its lightness term.
    static double colourDifference(const Lab& target, const Lab& corrected);
    // The search's judgement of a candidate: noise gain x colour error x (1 + saturation mismatch).
    // Applies the candidate with output channel c from entries c, c + 3 and c + 6.
    static double matrixCost(const Matrix& candidate, const std::vector<Rgb>& balanced,
                             const std::vector<Lab>& targets);
    // Coordinate descent on the off-diagonal entries under the grey constraint; returns the matrix to be
    // applied row by row.
    static Matrix searchMatrix(const std::vector<Rgb>& balanced, const std::vector<Rgb>& targets, const Rgb& grey);
    // Scales the matrix so that its smallest row sum becomes 1 when that sum lies below 1 (and is not 0).
    static void normaliseMatrix(Matrix& matrix);

private:
    bool illuminantsInRange(int source, int target) const;

    int sampleCount;
    int patchCount;
    int targetIlluminant = 1;
    int gridWidth = 0;
    int gridHeight = 0;
    int referencePatch = 18;
    SpectrumDatabase* spectrumDatabase;
};
