#pragma once

class ColorMatrixTicketSection;
class IspAdapterContext;

// The colour temperature a frame is developed for: the section's override when it is 0 or more,
// else the camera's scene temperature, else 0 (none).
int colourTemperatureOf(const ColorMatrixTicketSection& section, const IspAdapterContext& context);
