/*
 * Owns one raw dump, one algorithm timer and one logger, and shows them to callers only through
 * their abstract interfaces.
 */
#pragma once

#include "RndFeatures.h"

#include <memory>

namespace IxaIsp {

// Names are enough for the shared_ptr members below.
class Rnd_RawDumpImpl;
class Rnd_AlgoTimerImpl;
class Rnd_LoggerImpl;

class RndFeaturesImpl : public RndFeatures
{
public:
    RndFeaturesImpl();
    ~RndFeaturesImpl() override;

    Rnd_RawDump* getRawDump() override;
    Rnd_AlgoTimer* getAlgoTimer() override;
    Rnd_Logger* getLogger() override;

private:
    std::shared_ptr<Rnd_RawDumpImpl> rawDump;
    std::shared_ptr<Rnd_AlgoTimerImpl> algoTimer;
    std::shared_ptr<Rnd_LoggerImpl> logger;
};

} // namespace IxaIsp
