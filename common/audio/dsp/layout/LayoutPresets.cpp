/*
 * Supplies fixed loudspeaker layouts by count and judges whether a given layout suits panning. The
 * two functions use different units: presets are written in radians, while the check reads
 * degrees, so preset output has to be converted before it is checked. The check returns the code
 * of the first rule that fails, so the order of its tests is part of the result.
 */
#include "LayoutPresets.h"

#include <cmath>
#include <vector>

namespace {

// Angles in degrees; entries from count onwards are zero and are not read.
struct Preset
{
    int count;
    float azimuth[14];
    float elevation[14];
};

const Preset kPresets[] = {
    {2, {30, -30}, {0, 0}},
    {4, {45, -45, 135, -135}, {0, 0, 0, 0}},
    {5, {30, -30, 0, 110, -110}, {0, 0, 0, 0, 0}},
    {7, {30, 0, -30, 90, -90, 150, -150}, {0, 0, 0, 0, 0, 0, 0}},
    {8, {0, -45, -90, -135, 180, 135, 90, 45}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {10, {30, -30, 90, -90, 150, -150, 45, -45, 135, -135}, {0, 0, 0, 0, 0, 0, 30, 30, 30, 30}},
    {13, {30, 0, -30, 90, -90, 150, -150, 30, 0, -30, 110, -110, 0}, {0, 0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 90}},
    {14,
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25}},
};

float toRadians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees * 3.1415927f) / 180.0);
}

} // namespace

void layout_from_preset(float* azimuths, float* elevations, int count)
{
    for (int i = 0; i < count; ++i) {
        azimuths[i] = 0.0f;
        elevations[i] = 0.0f;
    }
    for (const Preset& preset : kPresets) {
        // No two presets share a count, so at most one is copied over the zeros.
        if (preset.count == count) {
            for (int i = 0; i < count; ++i) {
                azimuths[i] = toRadians(preset.azimuth[i]);
                elevations[i] = toRadians(preset.elevation[i]);
            }
        }
    }
}

int layout_check(const float* az, const float* el, int n)
{
    if (n >= 27) {
        return 2;
    }
    if (n <= 1) {
        return 1;
    }
    if (n > 2) {
        std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n)), z(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float a = az[i] * 3.1415927f / 180.0f;
            const float e = el[i] * 3.1415927f / 180.0f;
            x[static_cast<size_t>(i)] = std::cos(e) * std::cos(a);
            y[static_cast<size_t>(i)] = std::cos(e) * std::sin(a);
            z[static_cast<size_t>(i)] = std::sin(e);
        }
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
                // The limit lies just above the cosine of 10 degrees (0.9848), so loudspeakers
                // exactly 10 degrees apart still pass. Pairs are exempt from this test and have
                // their own rules below.
                if (x[a] * x[b] + y[a] * y[b] + z[a] * z[b] > 0.9849f) {
                    return 7;
                }
            }
        }
    }
    if (n == 2) {
        // The first loudspeaker must be on the positive side: azimuths {30, -30} pass, {-30, 30}
        // return 6.
        if (el[0] != 0.0f || el[1] != 0.0f || az[0] <= 0.0f || az[1] >= 0.0f) {
            return 6;
        }
        if (az[0] > 80.0f || az[1] < -80.0f) {
            return 3;
        }
        return 0;
    }
    std::vector<float> horizontal;
    for (int i = 0; i < n; ++i) {
        // Only an elevation of exactly 0 counts as horizontal.
        if (el[i] == 0.0f) {
            horizontal.push_back(az[i]);
        }
    }
    if (horizontal.size() < 3) {
        return 3;
    }
    // Each horizontal loudspeaker needs another one at most 160 degrees further on in the
    // direction of rising azimuth, which rules out wide gaps. With {30, 0, -30} the steps from 30
    // are 330 and 300, so the layout returns 3.
    for (size_t i = 0; i < horizontal.size(); ++i) {
        bool found = false;
        for (size_t j = 0; j < horizontal.size() && !found; ++j) {
            if (j == i) {
                continue;
            }
            float d = horizontal[j] - horizontal[i];
            // A non-finite azimuth never gets within reach; the loop must not spin on it.
            if (!std::isfinite(d)) {
                continue;
            }
            d = std::fmod(d, 360.0f);
            while (d < 0.0f) {
                d += 360.0f;
            }
            // A step of 0 is another loudspeaker at the same azimuth and closes no gap.
            found = d > 0.0f && d <= 160.0f;
        }
        if (!found) {
            return 3;
        }
    }
    for (int i = 0; i < n; ++i) {
        // The limit itself is allowed: 15 degrees returns 4, 20 passes.
        if (el[i] > 0.0f && el[i] < 20.0f) {
            return 4;
        }
        if (el[i] < 0.0f && el[i] > -20.0f) {
            return 5;
        }
    }
    return 0;
}
