#include "Tracing.h"

#include "NullTrace.h"
#include "Trace.h"

#include <QDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

const char kCategory[] = "Default";

// Read without a lock; published and cleared under holderMutex, which also guards owner.
std::atomic<Tracing*> holder{nullptr};
std::mutex holderMutex;
std::unique_ptr<Tracing> owner;

// The value names the file when it can be written; the check creates or empties it.
std::string resolvedPath(const char* value)
{
    if (std::string(value) == "1") {
        return Tracing::defaultPath();
    }
    if (std::FILE* probe = std::fopen(value, "w")) {
        std::fclose(probe);
        return value;
    }
    return Tracing::defaultPath();
}

} // namespace

Tracing* Tracing::instance()
{
    if (Tracing* existing = holder.load()) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(holderMutex);
    if (Tracing* existing = holder.load()) {
        return existing;
    }
    owner.reset(new Tracing);
    std::atexit(&Tracing::destroy);
    holder.exchange(owner.get());
    return owner.get();
}

std::string Tracing::defaultPath()
{
    // Qt names a missing temporary folder with an empty path, which would put the trace at the root.
    QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    }
    return folder.toStdString() + "/IxaTracing.json";
}

Tracing::Tracing()
{
    std::lock_guard<std::mutex> lock(mutex);
    const char* value = std::getenv("TARNIK_TRACING");
    enabled = value != nullptr;
    if (enabled) {
        const std::string path = resolvedPath(value);
        auto fileTrace = std::make_unique<Trace>(path);
        if (fileTrace->isOpen()) {
            trace = std::move(fileTrace);
        } else {
            std::cerr << "Tracing: cannot write " << path << ", tracing nowhere" << std::endl;
        }
    }
    if (!trace) {
        trace = std::make_unique<NullTrace>();
    }
}

Tracing::~Tracing() = default;

void Tracing::destroy()
{
    std::lock_guard<std::mutex> lock(holderMutex);
    holder.exchange(nullptr);
    // Destroying the sink closes the trace file.
    owner.reset();
}

int Tracing::begin(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    return trace->begin(name, kCategory);
}

void Tracing::end(int id)
{
    std::lock_guard<std::mutex> lock(mutex);
    trace->end(id);
}

int Tracing::asyncBegin(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    return trace->asyncBegin(name, kCategory);
}

void Tracing::asyncEnd(int id)
{
    std::lock_guard<std::mutex> lock(mutex);
    trace->asyncEnd(id);
}

void Tracing::instant(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    trace->instant(name);
}

void Tracing::setThreadName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    trace->setThreadName(name);
}

bool Tracing::isEnabled() const
{
    return enabled;
}
