/*
 * Allocates a new configuration and frame from the same band and direction counts, so the two
 * records agree.
 */
#include "AnalysisMetadataControl.h"

int AnalysisMetadataControl::configure(int bandCount, int directionCount, int channelCount)
{
    config = std::make_unique<MetadataConfig>(bandCount, directionCount, channelCount);
    frame = std::make_unique<MetadataFrame>(bandCount, directionCount);
    return 0;
}
