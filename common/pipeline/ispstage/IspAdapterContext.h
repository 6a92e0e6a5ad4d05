#pragma once

#include "Dimensions.h"
#include "Format.h"

#include <cstdint>

class CalibrationDatabase;
class Ticket;
struct SdiCameraBlock;
struct SdiDeviceBlock;

// The facts of the frame whose settings are being made, shared by reference with every
// per-algorithm adapter. IspAdapter::setContext writes it and the adapters read it, all under the
// ISP wrapper's mutex; it has no lock of its own. The pointers stay valid for the frame's run
// only: the blocks point into the ticket's SdiMetadataTicketSection.
class IspAdapterContext
{
public:
    explicit IspAdapterContext(CalibrationDatabase* calibrationDatabase);

    // The process-wide database as it was when the adapter was made (which holds a share of it);
    // null when there was none.
    CalibrationDatabase* calibrationDatabase = nullptr;
    // Null until the first frame.
    const Ticket* ticket = nullptr;
    // The ticket camera's block and the device block, or null when the ticket carries no metadata.
    const SdiCameraBlock* cameraBlock = nullptr;
    const SdiDeviceBlock* deviceBlock = nullptr;
    Dimensions inputDimensions;
    Dimensions outputDimensions;
};

// The library data type of a frame of these Dimensions; NotFound "No matching data type found"
// when the library has none.
uint32_t dataTypeOf(const Dimensions& dimensions);
// The library format of such a frame, strides and dimension count derived; InvalidArg for a
// negative size, which would otherwise wrap to a huge one.
IxaIsp::Format formatOf(const Dimensions& dimensions);
