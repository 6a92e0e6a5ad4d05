/*
 * Rotates the three directional channels with a matrix whose columns are the turned Y, Z and X
 * axes. Creation stores the axes as directions; each process call has them turned, builds the
 * target matrix from them, mixes the inputs with the old and the new matrix and cross-fades the
 * results. The field stays in output until the next call overwrites it.
 */
#include "ShRotator.h"

#include "ambisonics/ShCommon.h"
#include "core/VectorOps.h"

#include <algorithm>

void sh_rotator_create(sh_rotator** out, int order, int blockSize)
{
    *out = nullptr;
    const int channels = sh_channel_count(order);
    if (channels == 0 || blockSize < 1) {
        return;
    }
    auto rotator = std::make_unique<sh_rotator>();
    rotator->channels = channels;
    rotator->blockSize = blockSize;
    const size_t block = static_cast<size_t>(blockSize);
    rotator->output.assign(static_cast<size_t>(channels), std::vector<float>(block, 0.0f));
    rotator->work.assign(static_cast<size_t>(channels), std::vector<float>(block, 0.0f));
    rotator->current.assign(static_cast<size_t>(channels * channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
        rotator->current[static_cast<size_t>(c * channels + c)] = 1.0f;
    }
    // Row 0 and column 0 stay 0 here and are copied into current after the first block; the mixing
    // loops start at 1, so W does not depend on them.
    rotator->target.assign(static_cast<size_t>(channels * channels), 0.0f);
    sh_fade_tables(blockSize, rotator->fadeIn, rotator->fadeOut);
    direction_table* basis = nullptr;
    direction_table_create(&basis, 3);
    rotator->basis.reset(basis);
    const float halfPi = 3.1415927f / 2.0f;
    // The axes as angles in ACN order: azimuth pi/2 is Y, elevation pi/2 is Z, and 0, 0 is X.
    const float azimuths[3] = {halfPi, 0.0f, 0.0f};
    const float elevations[3] = {0.0f, halfPi, 0.0f};
    for (size_t e = 0; e < 3; ++e) {
        basis->azimuth[e] = azimuths[e];
        basis->elevation[e] = elevations[e];
    }
    *out = rotator.release();
}

void sh_rotator_process(sh_rotator* rotator, const float* const* inputs, float yawDeg, float pitchDeg, float rollDeg)
{
    const int n = rotator->blockSize;
    const int channels = rotator->channels;
    std::copy(inputs[0], inputs[0] + n, rotator->output[0].begin());
    // A lone W channel has no direction, so the angles are ignored.
    if (channels < 4) {
        return;
    }
    direction_table* basis = rotator->basis.get();
    float yaw = 0.0f;
    direction_table_rotate(basis, yawDeg, pitchDeg, rollDeg, 3, &yaw);
    // Column e + 1 is the turned basis vector e in ACN order (y, z, x).
    for (size_t e = 0; e < 3; ++e) {
        const size_t column = e + 1;
        // For e = 0 the turned Y axis fills column 1: its y, z and x go to indices 5, 9 and 13.
        rotator->target[1 * 4 + column] = basis->y[e];
        rotator->target[2 * 4 + column] = basis->z[e];
        rotator->target[3 * 4 + column] = basis->x[e];
    }
    for (int r = 1; r < channels; ++r) {
        float* work = rotator->work[static_cast<size_t>(r)].data();
        float* out = rotator->output[static_cast<size_t>(r)].data();
        std::fill(work, work + n, 0.0f);
        // Rows are written while later rows still read the inputs, so the inputs must not point
        // into output.
        std::fill(out, out + n, 0.0f);
        for (int j = 1; j < channels; ++j) {
            const size_t m = static_cast<size_t>(r * channels + j);
            vec_scale_add(inputs[j], work, work, rotator->current[m], n);
            vec_scale_add(inputs[j], out, out, rotator->target[m], n);
        }
        vec_mul(work, rotator->fadeOut.data(), work, n);
        vec_mul(out, rotator->fadeIn.data(), out, n);
        vec_add(out, work, out, n);
    }
    rotator->current = rotator->target;
}

void sh_rotator_free(sh_rotator* rotator)
{
    delete rotator;
}
