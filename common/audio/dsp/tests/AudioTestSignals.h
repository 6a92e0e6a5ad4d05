#pragma once

#include <random>
#include <vector>

// n samples of uniform noise in [-1, 1), the same for the same seed, for the core tests.
inline std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) {
        v = uniform(random);
    }
    return x;
}
