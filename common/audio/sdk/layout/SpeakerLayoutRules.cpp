/*
 * Chooses between the caller's layout and the preset for the output count, checks that choice, and
 * derives from it the loudspeakers to render and the low-frequency channel. Validation tests the
 * size or preset first, then the low-frequency count, then the geometry, and returns the first
 * failure. The other functions do not repeat these checks, so they rely on a config that has
 * passed them.
 */
#include "SpeakerLayoutRules.h"

#include "SpeakerLayout.h"
#include "framework/BaseProcessor.h"
#include "framework/ProcessingConfig.h"
#include "layout/LayoutPresets.h"

#include <vector>

namespace {

bool hasPreset(int count)
{
    switch (count) {
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

// Types 1, 1, 2, 1, 2 give 4: a later low-frequency channel replaces an earlier one, and -1 means
// there is none.
int lastLfeIndex(const SpeakerLayout& layout)
{
    int last = -1;
    for (int i = 0; i < layout.channelCount(); ++i) {
        if (layout.channelTypes()[static_cast<size_t>(i)] == SpeakerLayout::kLowFrequency) {
            last = i;
        }
    }
    return last;
}

} // namespace

int validateSpeakerLayout(const ProcessingConfig& config, int maxLfe)
{
    SpeakerLayout layout;
    if (config.layoutChannels() > 0) {
        if (config.layoutChannels() != config.outputs) {
            return 1;
        }
        // A copy, because countLfeChannels writes to the layout and the config is const.
        layout = *config.layout;
    } else {
        // reset accepts a count without a preset and leaves its directions 0, so such a count has
        // to be refused here.
        if (!hasPreset(config.outputs)) {
            return 1;
        }
        layout.reset(config.outputs);
    }
    if (layout.countLfeChannels() > maxLfe) {
        return 9;
    }
    std::vector<float> azimuths, elevations;
    for (int i = 0; i < layout.channelCount(); ++i) {
        int type = SpeakerLayout::kSpeaker;
        layout.channelType(i, &type);
        if (type == SpeakerLayout::kLowFrequency) {
            continue;
        }
        double azimuth = 0.0, elevation = 0.0;
        layout.channelDirection(i, &azimuth, &elevation);
        azimuths.push_back(static_cast<float>(azimuth));
        elevations.push_back(static_cast<float>(elevation));
    }
    const int geometry = layout_check(azimuths.data(), elevations.data(), static_cast<int>(azimuths.size()));
    // Moves the checker's 1 to 7 up to 2 to 8, since 1 already stands for a size fault: 3 becomes
    // 4. A value outside 0 to 7 ends as 1.
    if (geometry >= 0 && geometry <= 7) {
        return geometry == 0 ? 0 : geometry + 1;
    }
    return 1;
}

void prepareSpeakerLayout(BaseProcessor& processor, SpeakerLayout& out, const ProcessingConfig& config)
{
    if (config.layoutChannels() == 0) {
        out.reset(config.outputs);
        return;
    }
    const SpeakerLayout& layout = *config.layout;
    processor.lfeChannel = lastLfeIndex(layout);
    int lfe = 0;
    for (int type : layout.channelTypes()) {
        lfe += type == SpeakerLayout::kLowFrequency ? 1 : 0;
    }
    // Copied whole, stored types included; loudspeakers() would turn a type 0 into 1.
    if (lfe == 0) {
        out = layout;
        return;
    }
    // Every channel that is not a low-frequency one is a loudspeaker (type 0 too, as the validation
    // checked its direction). The radians are copied as they are: a round trip through degrees could
    // step past +-180 by a rounding and be refused.
    out = layout.loudspeakers();
}

int findLfeChannel(BaseProcessor& processor, const ProcessingConfig& config)
{
    processor.lfeChannel = config.layoutChannels() > 0 ? lastLfeIndex(*config.layout) : -1;
    return processor.lfeChannel;
}
