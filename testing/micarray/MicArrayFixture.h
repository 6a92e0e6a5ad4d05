#pragma once

// Signals of the camera's eight-microphone arrays for the SPAC tests: plane waves of white noise with
// the exact (fractional) arrival delays of the array kind's geometry, scaled so that neighbouring
// capsules are 0.1 m apart, through the capsule model the encoding tables are fitted to; and diffuse
// fields of many uncorrelated plane waves from directions spread over the sphere. Each signal is one
// period of a circular construction (length samples), so it can be looped without a seam.
// Delivered in analysis-slot order, or in the camera's input order (input channel c carries the
// capsule of analysis slot mic_order[c]).

#include <cstddef>
#include <vector>

class MicArrayFixture
{
public:
    enum class Order
    {
        AnalysisSlots,
        CameraInputs
    };

    static constexpr double kSpeedOfSound = 343.0;
    static constexpr double kNeighbourMetres = 0.1;

    // length a power of two.
    explicit MicArrayFixture(int arrayKind, int length = 16384, int sampleRate = 48000);

    // White noise of rms level (at an on-axis capsule of flat response) from azimuth and elevation in
    // degrees. Eight channels of length samples.
    std::vector<std::vector<float>> planeWave(float azimuthDeg, float elevationDeg, unsigned seed, float level,
                                              Order order) const;
    // waves plane waves of independent noise from directions uniform over the sphere, rms level in all.
    std::vector<std::vector<float>> diffuseField(int waves, unsigned seed, float level, Order order) const;

    // Arrival time of a plane wave at the capsule of an analysis slot relative to the array centre, in
    // samples (earlier is negative).
    double arrivalDelay(int slot, float azimuthDeg, float elevationDeg) const;
    // Capsule position in metres.
    double position(int slot, int axis) const { return metres[static_cast<size_t>(slot)][static_cast<size_t>(axis)]; }

    int kind() const { return arrayKind; }
    int length() const { return size; }

private:
    void addWave(std::vector<std::vector<double>>& spectra, double azimuth, double elevation, unsigned seed,
                 double gain) const;
    std::vector<std::vector<float>> render(std::vector<std::vector<double>>& spectra, Order order) const;

    int arrayKind;
    int size;
    int rate;
    std::vector<std::vector<double>> metres; // [slot][axis]
    std::vector<std::vector<double>> axes;   // [slot][axis], outward unit vectors
};
