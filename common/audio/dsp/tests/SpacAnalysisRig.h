#pragma once

// The analysis half of a SPAC stream for the tests and the benchmark: configuration with its
// microphone panner, STFT of the eight analysis slots, analyser and direction table, fed block by
// block from the array fixture's signals (looped).

#include "core/DirectionTable.h"
#include "core/StftAnalysis.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"

#include <vector>

class SpacAnalysisRig
{
public:
    static constexpr int kBlock = 512;

    explicit SpacAnalysisRig(int arrayKind, int outputs = 36, int diffuseChannels = 8);

    // Analyses blocks blocks of the signals (one per analysis slot), continuing where the last call
    // stopped; the signals are looped.
    void run(const std::vector<std::vector<float>>& slots, int blocks);
    // The same for signals in the camera's input order: input channel c feeds slot mic_order[c].
    void runInputs(const std::vector<std::vector<float>>& inputs, int blocks);
    // The STFT of the next block only, into the work buffers' input spectra.
    void transform(const std::vector<std::vector<float>>& slots);
    // Analyses blocks blocks of silence.
    void runSilence(int blocks);

    spac_config* config() { return spacConfig.get(); }
    spac_analyser* analyser() { return spacAnalyser.get(); }
    spac_buffers* buffers() { return work.get(); }
    direction_table* directions() { return table.get(); }
    int position() const { return sample; }

private:
    SpacConfigPtr spacConfig;
    SpacAnalyserPtr spacAnalyser;
    SpacBuffersPtr work;
    DirectionTablePtr table;
    StftAnalysisPtr stft;
    std::vector<float> block;
    std::vector<std::vector<float>> slotBlocks;
    int sample = 0;
};

// Angle in degrees between two directions given in radians.
double angleBetween(double azimuthA, double elevationA, double azimuthB, double elevationB);
