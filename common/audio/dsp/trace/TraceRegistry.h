#pragma once

#include "FioFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The trace registry: one record per algorithm and set of traced objects. The host selects traces by
// letter, opens the selected ones under path prefixes, then writes or reads every open trace once per
// block. No locks: a registry and its files are used from one thread at a time.

struct TraceRecord;
using TraceOpenCallback = int (*)(TraceRecord* record);

struct TraceRecord
{
    std::string name; // file-name suffix of the algorithm, e.g. ".meta"
    char letter = 0;
    TraceOpenCallback openCallback = nullptr;
    std::vector<void*> objects;
    std::vector<std::vector<std::unique_ptr<FIO_FILE>>> files; // per opened trace
    std::string selection;
    std::string readPrefix, writePrefix;
    std::string error;
    uint64_t traceIndex = 0;
    uint64_t objectIndex = 0;
    int32_t value = 0;
    bool listMode = false;
    FILE* listStream = nullptr; // where the listing goes while listMode is set
};

struct TraceRegistry
{
    std::vector<std::unique_ptr<TraceRecord>> records;
    std::vector<char> scratch; // 262144 bytes, the formatters' buffer
};

constexpr size_t kTraceScratchBytes = 262144;

void trace_registry_create(TraceRegistry** out);
void trace_registry_free(TraceRegistry* registry);
void trace_register(TraceRegistry* registry, const std::string& name, char letter, TraceOpenCallback openCallback,
                    const std::vector<void*>& objects, int32_t value);
// 0 when at least one record has the letter, 1 when none has.
int trace_select(TraceRegistry* registry, char letter, const std::string& selection);
void trace_list(TraceRegistry* registry, FILE* out = stdout);
void trace_list_record(TraceRecord* record, FILE* out = stdout);
char trace_record_letter(const TraceRegistry* registry, size_t i);
int trace_open_all(TraceRegistry* registry, const std::string& readPrefix, const std::string& writePrefix,
                   std::string& errorOut);
int trace_write_all(TraceRegistry* registry, int64_t index, std::string& errorOut);
int trace_read_all(TraceRegistry* registry, int64_t index, std::string& errorOut);

// Declare one trace of the record's current object: a WAV trace when sampleRate is non-zero, else a
// raw one; write 1 opens it for writing ("wb"), anything else for reading ("rb").
int trace_open_int16(TraceRecord* record, char traceLetter, const std::string& traceName, void* values,
                     uint64_t valuesPerBlock, uint32_t sampleRate, int write);
int trace_open_int32(TraceRecord* record, char traceLetter, const std::string& traceName, void* values,
                     uint64_t valuesPerBlock, uint32_t sampleRate, int write);
int trace_open_float32(TraceRecord* record, char traceLetter, const std::string& traceName, void* values,
                       uint64_t valuesPerBlock, uint32_t sampleRate, int write);

// Declares one raw trace of the record's current object over count values of size bytes at values:
// every block writes (or reads back) those bytes as they lie in memory, into a file without a header.
// write as for the openers above; 0 success, else the open error's result.
int trace_open_raw(TraceRecord* record, char traceLetter, const std::string& traceName, void* values, uint64_t count,
                   size_t size, int write);

struct TraceRegistryDeleter
{
    void operator()(TraceRegistry* registry) const { trace_registry_free(registry); }
};
using TraceRegistryPtr = std::unique_ptr<TraceRegistry, TraceRegistryDeleter>;
