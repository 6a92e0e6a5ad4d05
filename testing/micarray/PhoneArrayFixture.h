#pragma once

// Signals of the small three- and four-microphone arrays (phones and similar devices) for the SPAC
// encoder tests: plane waves of white noise at omnidirectional microphones, each delayed by its exact
// (fractional) arrival time, made as one period of a circular construction in the frequency domain so
// that the delays carry no interpolation error and the signal loops without a seam.

#include <vector>

class PhoneArrayFixture
{
public:
    static constexpr double kSpeedOfSound = 343.0;

    // Microphone positions as azimuth and elevation in radians (azimuth from the front towards the
    // left) and distance from the array centre in metres; length a power of two.
    PhoneArrayFixture(const std::vector<float>& azimuths, const std::vector<float>& elevations,
                      const std::vector<float>& radii, int length = 16384, int sampleRate = 48000);

    // White noise of rms level at every microphone from azimuth and elevation in degrees, one channel
    // per microphone of length samples.
    std::vector<std::vector<float>> planeWave(float azimuthDeg, float elevationDeg, unsigned seed, float level) const;
    // Arrival time at a microphone relative to the array centre in samples (earlier is negative).
    double arrivalDelay(int mic, float azimuthDeg, float elevationDeg) const;

    int microphones() const { return static_cast<int>(metres.size()); }
    int length() const { return size; }

private:
    int size;
    int rate;
    std::vector<std::vector<double>> metres; // [mic][axis]
};
