/*
 * Opens one float trace for each of the direction table's four angle arrays, taking the table from
 * the record's object list at the record's own index.
 */
#include "DirectionTraces.h"

#include "core/DirectionTable.h"
#include "trace/TraceRegistry.h"

#include <cstddef>
#include <cstdint>

int openDirectionTraces(TraceRecord* record)
{
    auto* table = static_cast<direction_table*>(record->objects[static_cast<size_t>(record->objectIndex)]);
    const uint64_t n = static_cast<uint64_t>(table->count);
    // 94 blocks a second at 48 kHz and 512 samples.
    const uint32_t rate = static_cast<uint32_t>(94 * n);
    int r = trace_open_float32(record, 'b', ".azi.wav", table->azimuth.data(), n, rate, 1);
    // The results are ORed together, so one failure makes the return value non-zero while the
    // remaining traces are still tried.
    r |= trace_open_float32(record, 'b', ".ele.wav", table->elevation.data(), n, rate, 1);
    r |= trace_open_float32(record, 'b', ".rotatedAzi.wav", table->rotatedAzimuth.data(), n, rate, 1);
    r |= trace_open_float32(record, 'b', ".rotatedEle.wav", table->rotatedElevation.data(), n, rate, 1);
    return r;
}
