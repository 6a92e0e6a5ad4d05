#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class Ticket;

// Writes the outputs of chosen pipe stages to ".bin" and ".json" files.
class Rnd_RawDump
{
public:
    virtual ~Rnd_RawDump();
    virtual void setStages(const std::vector<std::string>& stages) = 0;
    virtual void setDirectory(const std::string& directory) = 0;
    virtual void setKeepExisting(int keepExisting) = 0;
    virtual void dump(uint64_t stageIndex, const std::string& stage, const std::string& pin,
                      const std::shared_ptr<Ticket>& ticket) = 0;
};

} // namespace IxaIsp
