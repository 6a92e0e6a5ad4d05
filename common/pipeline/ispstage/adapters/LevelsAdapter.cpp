/*
 * Derives the black and white levels of a raw frame and picks its spatial black-level map. A frame
 * with a camera block, a ticket and a sensor index in range adds its black sample to that sensor's
 * ring whatever its coding mode, though only modes 5 and up use the average. The rings outlive the
 * call and start over when the device identity changes, so the result depends on the frames
 * applied before.
 */
#include "LevelsAdapter.h"

#include "CalibrationDatabase.h"
#include "CalibrationImages.h"
#include "CameraBlockFields.h"
#include "Format.h"
#include "Image.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "LevelsTicketSection.h"
#include "ReadableFrame.h"
#include "SdiMetadata.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <algorithm>

namespace {
constexpr float ReferenceMax = 1023.0f;
}

LevelsAdapter::LevelsAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

double LevelsAdapter::addBlackSample(int sensorIndex, int sample)
{
    std::array<int, historySize>& ring = samples[size_t(sensorIndex)];
    int& count = sampleCounts[size_t(sensorIndex)];
    // The count runs on past the ring's size, so once the ring is full this slot holds the oldest
    // sample: the 101st sample, stored at count 100, replaces slot 0.
    ring[size_t(count % historySize)] = sample;
    ++count;
    // Until the ring is full only the filled slots are averaged: samples 10 and 20 give 15. The
    // count has just been raised, so n is at least 1 and the division below is defined.
    const int n = std::min(count, historySize);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += ring[size_t(i)];
    }
    return sum / n;
}

void LevelsAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    IxaIsp::Handle& handle = *settings.getHandle();
    const SdiCameraBlock* camera = context().cameraBlock;
    const Ticket* ticket = context().ticket;
    if (camera == nullptr || ticket == nullptr) {
        // Nothing to level by: the values pass as they are.
        settings.set("blackLevel", 0.0f);
        settings.set("whiteLevel", ReferenceMax);
        settings.set("referenceMax", ReferenceMax);
        settings.set("spatialBlackLevelMap", CalibrationImages::zeroMap(handle));
        return;
    }
    const std::shared_ptr<const LevelsTicketSection> section = sectionOrDefault<LevelsTicketSection>(*ticket);
    const int sensorIndex = int(camera->i32(8));
    const int sample = CameraBlockFields::blackSample(*camera);
    if (const SdiDeviceBlock* device = context().deviceBlock) {
        const std::pair<uint32_t, uint32_t> identity{CameraBlockFields::identityFirst(*device),
                                                     CameraBlockFields::identitySecond(*device)};
        // This check has to come before the new sample is stored, or another device's samples
        // would enter its average. Zeroing the counts is enough, because slots at or beyond the
        // count are not read until they are overwritten.
        if (identity != lastDevice) {
            sampleCounts.fill(0);
            lastDevice = identity;
        }
    }
    // A sensor index outside the camera's eight must not reach the history: its black level is
    // its own sample alone.
    const double average =
        sensorIndex >= 0 && sensorIndex < sensorCount ? addBlackSample(sensorIndex, sample) : double(sample);

    const int mode = camera->codingMode();
    float black = 10.0f;
    float white = 923.0f;
    // Modes below 4 keep the fixed levels above. Mode 4 takes this frame's sample without
    // averaging; with an offset of 16 and a margin of 4 its white level is 1023 - 16 - 4 = 1003.
    if (mode == 4) {
        black = float(sample + CameraBlockFields::blackOffset(*camera));
        white = float(1023 - int(CameraBlockFields::blackOffset(*camera)) - section->whiteMargin);
    } else if (mode >= 5) {
        // The average is divided by 256 to reach the level's scale: 2560 gives a black level of
        // 10.
        black = float(average / 256.0);
        white = float(1023 - int(CameraBlockFields::whiteOffset(*camera)));
    }
    settings.set("blackLevel", black);
    settings.set("whiteLevel", white);
    settings.set("referenceMax", ReferenceMax);

    std::shared_ptr<IxaIsp::Image> map;
    if (CalibrationDatabase* database = context().calibrationDatabase) {
        const int selector = int(section->spatialBlackLevelSelector);
        // The selector picks the map, so it is part of the key.
        const std::string key = CalibrationImages::key(ticket->deviceId, '/', ticket->sourceId, '/', selector);
        map = imageCache().get(key);
        if (!map) {
            map = CalibrationImages::imageOfValue(
                handle, database->getData(*ticket, CalibrationKey::SpatialBlackLevel, selector),
                IxaIsp::DataType::RGBA32_FLOAT, IxaIsp::DataLayout::Planar);
            // Only a map that was found is cached; a missing one is looked up again on the next
            // frame.
            if (map) {
                imageCache().put(key, map);
            }
        }
    }
    settings.set("spatialBlackLevelMap", map ? map : CalibrationImages::zeroMap(handle));
}
