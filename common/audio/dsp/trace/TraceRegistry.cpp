/*
 * Keeps the records of the registered algorithms, opens their selected traces and moves the open
 * traces by one block per call. Opening runs each record's callback once per object; the callback
 * declares traces through the trace_open functions, which find their slot through traceIndex and
 * objectIndex. Objects share one multi-channel WAV file per trace but get a raw file each. The
 * order is register, select, open, then write or read per block; freeing the registry comes last,
 * because the files' destructors finish the WAV headers and flush raw data.
 */
#include "TraceRegistry.h"

#include "FioRFile.h"
#include "FioWFile.h"

#include <memory>

namespace {

// What every opener does before it makes a file: the listing line, the selection, the file name and
// the record's slot for this trace. False when nothing is to be opened (listing, or not selected).
bool prepareTrace(TraceRecord* record, char traceLetter, const std::string& traceName, bool raw, const char* mode,
                  std::string& fileName)
{
    // Listing comes before the selection test, so unselected traces are listed too.
    if (record->listMode) {
        std::fprintf(record->listStream ? record->listStream : stdout, "%4c\t%s\t%s\n", traceLetter, mode,
                     traceName.c_str());
        return false;
    }
    const std::string& selection = record->selection;
    // The selection is a set of trace letters: "ac" opens a and c, "*" opens all, and an empty one
    // opens nothing.
    if (selection.empty() || (selection != "*" && selection.find(traceLetter) == std::string::npos)) {
        return false;
    }
    fileName = record->name;
    // Raw files hold one object each and need distinct names: record ".meta", the second of two
    // objects and trace ".gain" give ".meta.ch2.gain". A WAV file takes all objects and needs no
    // number.
    if (record->objects.size() >= 2 && raw) {
        fileName += ".ch" + std::to_string(record->objectIndex + 1);
    }
    fileName += traceName;
    const size_t trace = static_cast<size_t>(record->traceIndex);
    // Only the first object makes slots; later ones must declare the same traces in the same order
    // to land in them.
    if (record->objectIndex == 0 && record->files.size() < trace + 1) {
        record->files.resize(trace + 1);
    }
    return true;
}

// Appends a raw file, one per object, to the record's current trace and opens it.
int openRawFile(TraceRecord* record, std::unique_ptr<FIO_FILE> file, const std::string& fileName, const char* mode,
                char traceLetter)
{
    const size_t trace = static_cast<size_t>(record->traceIndex);
    if (trace >= record->files.size()) {
        record->error = "Cannot open file " + fileName;
        return 1;
    }
    // The record takes ownership before opening, so the plain pointer is taken first; a file that
    // fails to open stays in its slot until the record is destroyed.
    FIO_FILE* raw = file.get();
    record->files[trace].push_back(std::move(file));
    const int result =
        raw->open(record->readPrefix, record->writePrefix, fileName, mode, traceLetter, nullptr, record->error);
    ++record->traceIndex;
    return result;
}

int openTrace(TraceRecord* record, int32_t sampleType, char traceLetter, const std::string& traceName, void* values,
              uint64_t valuesPerBlock, uint32_t sampleRate, int write)
{
    const char* mode = write == 1 ? "wb" : "rb";
    std::string fileName;
    if (!prepareTrace(record, traceLetter, traceName, sampleRate == 0, mode, fileName)) {
        return 0;
    }
    if (sampleRate == 0) {
        // No value buffer reaches a raw file here: writing or reading it later is refused.
        return openRawFile(record, std::make_unique<FIO_FILE>(), fileName, mode, traceLetter);
    }
    const size_t trace = static_cast<size_t>(record->traceIndex);
    int result = 0;
    // The first object creates and opens the file; the others only add their value pointer as a
    // further channel.
    if (record->objectIndex == 0) {
        auto file = std::make_unique<FIO_WFILE>(sampleType, valuesPerBlock);
        FIO_WFILE* wav = file.get();
        record->files[trace].push_back(std::move(file));
        result =
            wav->open(record->readPrefix, record->writePrefix, fileName, mode, traceLetter, nullptr, record->error);
        if (result == 0 && wav->direction == 1) {
            result = wav->write_header(static_cast<uint16_t>(record->objects.size()), sampleRate, record->error);
        } else if (result == 0 && wav->channelCount != record->objects.size()) {
            // A file with other channels than the record has objects cannot take their values.
            record->error = "Channel count does not match between wav file and trace variable: " + wav->path;
            result = 1;
        }
        // Opening for reading leaves channels empty, and so does a failed open; sizing it here
        // gives the assignment below a place for each object.
        if (wav->channels.size() != record->objects.size()) {
            wav->channels.assign(record->objects.size(), nullptr);
        }
    }
    if (trace >= record->files.size() || record->files[trace].empty()) {
        record->error = "Cannot open file " + fileName;
        return 1;
    }
    // The slot may hold a raw file if a later object declares its traces differently; the cast
    // catches that.
    auto* wav = dynamic_cast<FIO_WFILE*>(record->files[trace].front().get());
    if (!wav || record->objectIndex >= wav->channels.size()) {
        record->error = "Cannot open file " + fileName;
        return 1;
    }
    wav->channels[static_cast<size_t>(record->objectIndex)] = values;
    ++record->traceIndex;
    return result;
}

} // namespace

void trace_registry_create(TraceRegistry** out)
{
    auto registry = std::make_unique<TraceRegistry>();
    registry->scratch.assign(kTraceScratchBytes, 0);
    *out = registry.release();
}

void trace_registry_free(TraceRegistry* registry)
{
    // Destroying the records destroys their files, so written traces are complete only after this.
    delete registry;
}

void trace_register(TraceRegistry* registry, const std::string& name, char letter, TraceOpenCallback openCallback,
                    const std::vector<void*>& objects, int32_t value)
{
    auto record = std::make_unique<TraceRecord>();
    record->name = name;
    record->letter = letter;
    record->openCallback = openCallback;
    // The objects are not owned: they have to outlive the callbacks and transfers that use their
    // pointers.
    record->objects = objects;
    record->value = value;
    registry->records.push_back(std::move(record));
}

int trace_select(TraceRegistry* registry, char letter, const std::string& selection)
{
    int result = 1;
    for (auto& record : registry->records) {
        if (record->letter == letter) {
            // Records sharing the letter all get the selection, and it replaces an earlier one. It
            // takes effect at the next trace_open_all.
            record->selection = selection;
            result = 0;
        }
    }
    return result;
}

void trace_list_record(TraceRecord* record, FILE* out)
{
    std::fprintf(out, "\n-%c   %s\n", record->letter, record->name.c_str());
    // listMode turns the openers into printers. One callback run for object 0 gives one line per
    // declared trace, however many objects there are.
    record->listMode = true;
    record->listStream = out;
    record->objectIndex = 0;
    if (record->openCallback) {
        record->openCallback(record);
    }
    record->listMode = false;
    record->listStream = nullptr;
}

void trace_list(TraceRegistry* registry, FILE* out)
{
    std::fprintf(out, "Available algorithms and traces:\n");
    for (auto& record : registry->records) {
        trace_list_record(record.get(), out);
    }
}

char trace_record_letter(const TraceRegistry* registry, size_t i)
{
    return i < registry->records.size() ? registry->records[i]->letter : '\0';
}

int trace_open_all(TraceRegistry* registry, const std::string& readPrefix, const std::string& writePrefix,
                   std::string& errorOut)
{
    for (auto& record : registry->records) {
        record->readPrefix = readPrefix;
        record->writePrefix = writePrefix;
        record->objectIndex = 0;
        for (size_t i = 0; i < record->objects.size(); ++i) {
            // Restarting at 0 for each object brings its n-th opened trace to the same slot as the
            // first object's.
            record->traceIndex = 0;
            const int result = record->openCallback ? record->openCallback(record.get()) : 1;
            if (result != 0) {
                if (record->error.empty()) {
                    record->error = "Cannot open traces of " + record->name;
                }
                errorOut = record->error;
                return 1;
            }
            ++record->objectIndex;
        }
    }
    return 0;
}

namespace {

// Calls step(file, object, record) for every open trace file in registration order, the j-th file of a
// record with its j-th object; stops at the first that fails and hands its record's error out.
template <typename Step>
int forEachTraceFile(TraceRegistry* registry, std::string& errorOut, Step step)
{
    for (auto& record : registry->records) {
        for (auto& files : record->files) {
            for (size_t j = 0; j < files.size(); ++j) {
                // A WAV trace has a single file in its slot, so it is passed the first object; its
                // values come from channels instead.
                void* object = j < record->objects.size() ? record->objects[j] : nullptr;
                const int result = step(*files[j], object, *record);
                if (result != 0) {
                    errorOut = record->error;
                    return result;
                }
            }
        }
    }
    return 0;
}

} // namespace

int trace_write_all(TraceRegistry* registry, int64_t index, std::string& errorOut)
{
    return forEachTraceFile(registry, errorOut, [&](FIO_FILE& file, void* object, TraceRecord& record) {
        // The files use scratch one after another. Its 262144 bytes bound a WAV block: two float32
        // channels fit up to 32768 values each.
        return file.trace_write(index, object, registry->scratch.data(), registry->scratch.size(), record.error);
    });
}

int trace_read_all(TraceRegistry* registry, int64_t index, std::string& errorOut)
{
    return forEachTraceFile(registry, errorOut, [&](FIO_FILE& file, void* object, TraceRecord& record) {
        // End of file (2) passes through unchanged, so callers can tell it from an error.
        return file.read_trace(index, object, record.error);
    });
}

int trace_open_int16(TraceRecord* record, char traceLetter, const std::string& traceName, void* values,
                     uint64_t valuesPerBlock, uint32_t sampleRate, int write)
{
    return openTrace(record, 0, traceLetter, traceName, values, valuesPerBlock, sampleRate, write);
}

int trace_open_int32(TraceRecord* record, char traceLetter, const std::string& traceName, void* values,
                     uint64_t valuesPerBlock, uint32_t sampleRate, int write)
{
    return openTrace(record, 1, traceLetter, traceName, values, valuesPerBlock, sampleRate, write);
}

int trace_open_float32(TraceRecord* record, char traceLetter, const std::string& traceName, void* values,
                       uint64_t valuesPerBlock, uint32_t sampleRate, int write)
{
    return openTrace(record, 2, traceLetter, traceName, values, valuesPerBlock, sampleRate, write);
}

int trace_open_raw(TraceRecord* record, char traceLetter, const std::string& traceName, void* values, uint64_t count,
                   size_t size, int write)
{
    const char* mode = write == 1 ? "wb" : "rb";
    std::string fileName;
    // Passing true for raw gives each object its own file; 512 values of 4 bytes make blocks of
    // 2048 bytes.
    if (!prepareTrace(record, traceLetter, traceName, true, mode, fileName)) {
        return 0;
    }
    return openRawFile(record, std::make_unique<FIO_RFILE>(values, static_cast<size_t>(count) * size), fileName, mode,
                       traceLetter);
}
