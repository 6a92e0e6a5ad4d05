#pragma once

// A processor made by the SDK by type number and fed blocks of planar channels, for the tests of the
// processors that take ordinary channels and ambisonics.

#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "framework/ProcessingConfig.h"

#include <memory>
#include <string>
#include <vector>

using Signals = std::vector<std::vector<float>>;

inline ProcessingConfig channelConfig(int inputs, int outputs, int blockSize = 512, const std::string& device = "")
{
    ProcessingConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    config.interleaved = 0;
    config.blockSize = blockSize;
    config.sampleRate = 48000;
    config.deviceName = device;
    return config;
}

class ChannelRig
{
public:
    ChannelRig(int type, const ProcessingConfig& config)
        : processor((audioSdkInitialize(), audioSdkCreateProcessor(nullptr, type)))
        , base(dynamic_cast<BaseProcessor*>(processor.get()))
        , inputs(config.inputs)
        , outputs(config.outputs)
        , block(config.blockSize)
        , buffers(static_cast<size_t>(config.inputs), std::vector<float>(static_cast<size_t>(config.blockSize)))
        , out(static_cast<size_t>(config.blockSize * config.outputs))
    {
        status = processor ? processor->init(config) : -1;
        for (auto& b : buffers) {
            pointers.push_back(b.data());
        }
    }

    // One block from sample `at` of the signals (zeros past their end); the interleaved output. The
    // inputs are copied, since some processors work in place on them.
    const std::vector<float>& run(const Signals& signals, int at)
    {
        for (size_t c = 0; c < buffers.size(); ++c) {
            for (int n = 0; n < block; ++n) {
                const size_t k = static_cast<size_t>(at + n);
                buffers[c][static_cast<size_t>(n)] = k < signals[c].size() ? signals[c][k] : 0.0f;
            }
        }
        processor->setInput(pointers.data());
        float* o[] = {out.data()};
        processor->setOutput(o);
        last = processor->process();
        return out;
    }

    // Output channel c of the last block.
    std::vector<float> channel(int c) const
    {
        std::vector<float> x(static_cast<size_t>(block));
        for (int n = 0; n < block; ++n) {
            x[static_cast<size_t>(n)] = out[static_cast<size_t>(n * outputs + c)];
        }
        return x;
    }

    std::unique_ptr<vrprocessor::IProcessor> processor;
    BaseProcessor* base;
    int status = -1;
    int last = -1;
    int inputs, outputs, block;
    Signals buffers;
    std::vector<float*> pointers;
    std::vector<float> out;
};
