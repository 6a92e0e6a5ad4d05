#pragma once

struct ProcessingConfig;

namespace vrprocessor {

// An audio processor: initialised with a configuration, then run block by block on planar input
// buffers into one interleaved output block. Not synchronised; one thread at a time.
class IProcessor
{
public:
    virtual ~IProcessor() = default;
    // 0 ready; 1 refused or failed; 2 to 9 loudspeaker-layout faults.
    virtual int init(const ProcessingConfig& config) = 0;
    virtual void deinit() = 0;
    virtual const ProcessingConfig* config() const = 0;
    // The processor keeps the pointers, not the buffers.
    virtual void setInput(float** channelBuffers) = 0;
    virtual void setOutput(float** buffers) = 0;
    virtual int process() = 0;
    virtual int latency() = 0;
};

} // namespace vrprocessor
