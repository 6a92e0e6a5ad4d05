/*
 * Picks one of two sources for the exposure by the camera block's layout version, turns it into a
 * denominator, and reports whether that differs from the stored one.
 */
#include "MetadataExposure.h"

#include "CameraFeaturesLoader.h"
#include "SdiMetadata.h"

bool MetadataExposure::update(const SdiDeviceBlock* device, const SdiCameraBlock* camera)
{
    if (!device || !camera) {
        return false;
    }
    const int cameraType = int(device->u32(4));
    if (cameraType != 1 && cameraType != 2) {
        return false;
    }
    int value = 0;
    if (camera->version() != 0) {
        const uint32_t microseconds = camera->u32(4 + 116 * 4);
        // 20000 microseconds give 1000000 / 20000 = 50, which is then matched to a supported
        // exposure; 0 or anything above 65534 gives 0.
        value = microseconds == 0 || microseconds > 65534
                    ? 0
                    : CameraFeaturesLoader::nearestSupportedExposure(cameraType, int(1000000 / microseconds));
    } else {
        const std::array<uint8_t, 4> timing{
            {camera->u8(4 + 157), camera->u8(4 + 126), camera->u8(4 + 127), camera->u8(4 + 128)}};
        if (timing == sensorTiming) {
            return false;
        }
        sensorTiming = timing;
        // Byte 3 is the highest: bytes 1 to 3 of 0x10, 0x27, 0x00 give 0x002710, or 10000.
        value = CameraFeaturesLoader::exposureFromSensorTiming(
            timing[0], (uint(timing[3]) << 16) | (uint(timing[2]) << 8) | timing[1], cameraType);
    }
    return current.exchange(value) != value;
}
