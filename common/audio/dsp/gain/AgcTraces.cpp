/*
 * Exposes the live state of the gain control to the trace registry. Each registration passes
 * object pointers with an opener, which picks its object through the record's objectIndex and
 * hands on the addresses of the fields themselves. The objects therefore have to outlive the
 * traces, and their vectors must not be reallocated meanwhile.
 */
#include "AgcTraces.h"

#include "Agc.h"
#include "trace/TraceRegistry.h"

namespace {

// 94 blocks a second at 48 kHz and 512 samples.
constexpr uint32_t kBlocksPerSecond = 94;

int openFloat(TraceRecord* record, const char* name, float* values, uint64_t count)
{
    // The rate grows with count: 3 values per block make 94 * 3 = 282 values a second.
    return trace_open_float32(record, 'b', name, values, count, static_cast<uint32_t>(kBlocksPerSecond * count), 1);
}

int openAgcTraces(TraceRecord* record)
{
    // The cast from void* is unchecked, so this opener must only be registered with Agc pointers.
    auto* agc = static_cast<Agc*>(record->objects[static_cast<size_t>(record->objectIndex)]);
    GainStage* limiter = agc->outputLimiter.get();
    // Results are ORed so that one failing trace does not keep the others from being opened.
    int r = openFloat(record, ".maxAmp.wav", limiter->maxAmp.data(), limiter->maxAmp.size());
    r |= openFloat(record, ".pwFrameWeighted.wav", &agc->pwFrameWeighted, 1);
    r |= openFloat(record, ".fast.pwEst.wav", &agc->fast.pwEst, 1);
    r |= openFloat(record, ".fast.gain.wav", &agc->fast.gain, 1);
    r |= openFloat(record, ".slow.pwEst.wav", &agc->slow.pwEst, 1);
    r |= openFloat(record, ".slow.gain.wav", &agc->slow.gain, 1);
    r |= openFloat(record, ".bass.pwEstThreshold.wav", &agc->bass.pwEstThreshold, 1);
    r |= openFloat(record, ".bass.pwEst.wav", &agc->bass.pwEst, 1);
    r |= openFloat(record, ".bass.gain.wav", &agc->bass.gain, 1);
    r |= openFloat(record, ".sat.pwEstThreshold.wav", agc->saturation.pwEstThreshold, 3);
    r |= openFloat(record, ".sat.pwEst.wav", agc->saturation.pwEst, 3);
    r |= openFloat(record, ".sat.gain.wav", agc->saturation.gain, 3);
    r |= openFloat(record, ".out.gain.wav", &limiter->gain, 1);
    return r != 0 ? 1 : 0;
}

int openBandPowerTraces(TraceRecord* record)
{
    auto* row = static_cast<float*>(record->objects[static_cast<size_t>(record->objectIndex)]);
    // The count is fixed, so every registered row needs at least 32 bands.
    return openFloat(record, ".pwBand.wav", row, 32) != 0 ? 1 : 0;
}

int openGainStageTraces(TraceRecord* record)
{
    auto* stage = static_cast<GainStage*>(record->objects[static_cast<size_t>(record->objectIndex)]);
    int r = openFloat(record, ".maxAmp.wav", stage->maxAmp.data(), stage->maxAmp.size());
    r |= openFloat(record, ".out.gain.wav", &stage->gain, 1);
    return r != 0 ? 1 : 0;
}

} // namespace

void agc_register_traces(Agc* agc, TraceRegistry* registry)
{
    trace_register(registry, ".agc", 'G', openAgcTraces, {agc}, 0);
    // Holds one pointer per source. Agc.cpp sizes the rows in agc_create and later only overwrites
    // their values, so the pointers stay valid.
    std::vector<void*> rows;
    for (std::vector<float>& row : agc->pwBand) {
        rows.push_back(row.data());
    }
    trace_register(registry, ".agc", 'E', openBandPowerTraces, rows, 0);
}

void agc_register_trace(GainStage* stage, TraceRegistry* registry)
{
    trace_register(registry, ".agc", 'G', openGainStageTraces, {stage}, 0);
}
