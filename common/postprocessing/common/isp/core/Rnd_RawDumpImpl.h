/*
 * Holds the choice of stages, the target folder and the overwrite rule for dumps, with static file
 * helpers that depend on their arguments alone.
 */
#pragma once

#include "Rnd_RawDump.h"

#include <cstddef>
#include <fstream>
#include <set>

namespace IxaIsp {

// Off until stages are named. No lock: used from the thread that runs the pipe.
class Rnd_RawDumpImpl : public Rnd_RawDump
{
public:
    // File flags.
    enum : int
    {
        // Single bits to be combined: a dump that replaces old files opens them with 16 + 4 + 2 =
        // 22.
        FileRead = 1,
        FileWrite = 2,
        FileKeepName = 4,
        FileAppend = 8,
        FileFlush = 16
    };

    Rnd_RawDumpImpl();
    ~Rnd_RawDumpImpl() override;

    void setStages(const std::vector<std::string>& stages) override;
    void setDirectory(const std::string& directory) override;
    void setKeepExisting(int keepExisting) override;
    void dump(uint64_t stageIndex, const std::string& stage, const std::string& pin,
              const std::shared_ptr<Ticket>& ticket) override;

    static void writeDumpFiles(const std::shared_ptr<Ticket>& ticket, const std::string& baseName, int flags);
    static void openFile(const std::string& path, std::fstream& stream, int flags);
    static void writeFile(const std::string& path, const void* bytes, size_t count, int flags);
    static std::string uniqueFileName(const std::string& path);

private:
    std::set<std::string> stages;
    // Empty means names are used without a folder in front.
    std::string directory;
    // Nonzero keeps earlier dumps by giving new files a numbered name.
    int keepExisting = 0;
};

} // namespace IxaIsp
