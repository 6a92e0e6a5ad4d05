/*
 * Creates the timer, raw dump and logger together and lends them out as plain pointers that end
 * with this object.
 */
#include "RndFeaturesImpl.h"

#include "Rnd_AlgoTimerImpl.h"
#include "Rnd_LoggerImpl.h"
#include "Rnd_RawDumpImpl.h"

namespace IxaIsp {

RndFeatures::~RndFeatures() = default;

RndFeaturesImpl::RndFeaturesImpl()
{
    algoTimer = std::make_shared<Rnd_AlgoTimerImpl>();
    rawDump = std::make_shared<Rnd_RawDumpImpl>();
    logger = std::make_shared<Rnd_LoggerImpl>();
}

RndFeaturesImpl::~RndFeaturesImpl()
{
    // Any pointer obtained from a getter dangles from here on. The order is the reverse of the
    // member declarations.
    logger.reset();
    algoTimer.reset();
    rawDump.reset();
}

Rnd_RawDump* RndFeaturesImpl::getRawDump()
{
    return rawDump.get();
}

Rnd_AlgoTimer* RndFeaturesImpl::getAlgoTimer()
{
    return algoTimer.get();
}

Rnd_Logger* RndFeaturesImpl::getLogger()
{
    return logger.get();
}

} // namespace IxaIsp
