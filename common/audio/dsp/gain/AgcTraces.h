#pragma once

struct Agc;
struct GainStage;
struct TraceRegistry;

// Registers the ".agc" traces: letter 'G' over the state (levels, estimators, limiters, output
// limiter) and letter 'E' over its per-source band powers, written once per block as WAV traces.
void agc_register_traces(Agc* agc, TraceRegistry* registry);
// Registers 'G' with ".maxAmp.wav" and ".out.gain.wav" of an output gain stage.
void agc_register_trace(GainStage* stage, TraceRegistry* registry);
