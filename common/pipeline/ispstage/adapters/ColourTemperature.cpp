/*
 * Picks the temperature by precedence: an override of 0 still wins and means none, while -1 falls
 * through to the device block.
 */
#include "ColourTemperature.h"

#include "ColorMatrixTicketSection.h"
#include "IspAdapterContext.h"
#include "SdiMetadata.h"

int colourTemperatureOf(const ColorMatrixTicketSection& section, const IspAdapterContext& context)
{
    if (section.colorTemperature >= 0) {
        return section.colorTemperature;
    }
    if (context.deviceBlock != nullptr) {
        return context.deviceBlock->colorTemperature();
    }
    return 0;
}
