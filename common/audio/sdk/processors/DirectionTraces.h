#pragma once

struct TraceRecord;

// Opens the four per-direction traces (azimuth, elevation and their listener-rotated forms) of the
// direction table a trace record points at: one value per table entry and block, 94 blocks a second at
// 48 kHz and 512 samples. Called by the trace registry on the thread that opens the traces.
int openDirectionTraces(TraceRecord* record);
