#pragma once

namespace IxaIsp {

class Rnd_RawDump;
class Rnd_AlgoTimer;
class Rnd_Logger;

// The research-and-development facilities of one handle; the pointers live as long as the holder.
class RndFeatures
{
public:
    virtual ~RndFeatures();
    virtual Rnd_RawDump* getRawDump() = 0;
    virtual Rnd_AlgoTimer* getAlgoTimer() = 0;
    virtual Rnd_Logger* getLogger() = 0;
};

} // namespace IxaIsp
