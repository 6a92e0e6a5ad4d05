#pragma once

#include "layout/SpeakerLayout.h"

#include <memory>
#include <string>

// The configuration a processor is initialised with. Copies are deep (the layout too); a layout of 0
// channels means the loudspeaker preset for `outputs`.
struct ProcessingConfig
{
    ProcessingConfig();
    ProcessingConfig(const ProcessingConfig& other);
    ProcessingConfig& operator=(const ProcessingConfig& other);
    ProcessingConfig(ProcessingConfig&& other) noexcept = default;
    ProcessingConfig& operator=(ProcessingConfig&& other) noexcept = default;
    ~ProcessingConfig();

    // The layout's channel count, 0 for none (a moved-from record has none).
    int layoutChannels() const { return layout ? layout->channelCount() : 0; }

    bool operator==(const ProcessingConfig& other) const;
    bool operator!=(const ProcessingConfig& other) const { return !(*this == other); }

    int inputs = 0;
    int outputs = 0;
    int sampleFormat = 1;
    int interleaved = 1;
    int blockSize = 0;
    int sampleRate = 0;
    std::string deviceName;
    std::unique_ptr<SpeakerLayout> layout;
};

// 1 "mk1", 0 "mk0", 2 "mk1AnalysisMicEq", 3 any other name (compared exactly).
int microphoneArrayKind(const std::string& deviceName);
