#pragma once

#include <cstdint>

// What the camera says about one channel of its audio, 24 bytes. A block is one record per
// channel of the buffer, allocated by the writer with new[]; the buffer and the player read only
// the first record's format code.
struct AudioChannelMetadata
{
    enum Format : std::uint8_t
    {
        MicrophoneArrayMk0 = 3,
        MicrophoneArrayMk1 = 4,
        Ambisonic = 6,
    };

    std::uint8_t kind = 0;
    std::uint8_t channel = 0;
    std::uint8_t reserved = 0;
    std::uint8_t format = 0;
    std::uint32_t values[3] = {0, 0, 0};
    std::uint8_t flag = 0;
    std::uint8_t padding[3] = {0, 0, 0};
    float gain = 1.0f;
};

static_assert(sizeof(AudioChannelMetadata) == 24, "one channel's record is 24 bytes");
