/*
 * Carries test pictures from double-valued host images to library images and back, with half
 * precision done in software on the host. A typical path encodes the input with libraryImage, runs
 * it through runFrame or processFrame under settings built by frameSettings, decodes the result
 * with hostImage and compares it with maxDifference or halfStepMisses. Uploads and rounded
 * expectations share one encoder, so both round the same way. Pixels are walked row after row with
 * their channels side by side, an order that the writing and the reading side must both keep.
 */
#include "DeviceFrames.h"

#include "Context.h"
#include "Exception.h"
#include "Format.h"
#include "HostAlgorithms.h"
#include "InputContainerImpl.h"
#include "Sink.h"
#include "Source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace IxaIsp;
using IxaIspReference::Pixel;

namespace IxaIspTest {

namespace {

// Packs sign, five exponent bits biased by 15 and ten fraction bits. Rounding follows the current
// floating-point mode, by default to nearest with ties to even. It is meant for finite magnitudes
// within the half range. For example, 1.5 splits into mantissa 0.75 and exponent 1, giving
// fraction 512 and biased exponent 15, so 0x3e00.
uint16_t halfBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const float magnitude = std::fabs(value);
    // The bound is 2^-14, the smallest normal half. A magnitude just under it may round up to
    // 1024, and that pattern, 0x0400, is exactly the encoding of 2^-14, so this branch needs no
    // carry of its own.
    if (magnitude < 6.103515625e-05f) {
        // Subnormal halves are multiples of 2^-24.
        return uint16_t(sign | uint32_t(std::nearbyint(magnitude * 16777216.0f)));
    }
    int exponent = 0;
    const float mantissa = std::frexp(magnitude, &exponent); // magnitude = mantissa * 2^exponent
    auto fraction = uint32_t(std::nearbyint((mantissa * 2.0f - 1.0f) * 1024.0f));
    // Rounding up can fill the fraction, and the carry then belongs in the exponent. For 1.9999
    // the fraction rounds to 1024, so it becomes 0 with the exponent one higher: 0x4000, or 2.0.
    // Without this step the OR would leave 0x3c00, which reads as 1.0.
    if (fraction == 1024) {
        fraction = 0;
        ++exponent;
    }
    return uint16_t(sign | (uint32_t(exponent - 1 + 15) << 10) | fraction);
}

float halfValue(uint16_t bits)
{
    const float sign = (bits & 0x8000u) != 0 ? -1.0f : 1.0f;
    const int exponent = (bits >> 10) & 0x1f;
    const int fraction = bits & 0x3ff;
    // Exponent field 0 means zero or a subnormal: there is no implied leading 1, and the fraction
    // counts steps of 2^-24.
    if (exponent == 0) {
        return sign * std::ldexp(float(fraction), -24);
    }
    return sign * std::ldexp(1.0f + float(fraction) / 1024.0f, exponent - 15);
}

} // namespace

// Narrows to float before rounding to half, the same two steps libraryImage takes, so an expected
// value rounded here matches an uploaded one.
double toHalf(double value)
{
    return halfValue(halfBits(float(value)));
}

double halfStep(double value)
{
    // Below 2^-14 the spacing of halves stays at 2^-24, so the magnitude is raised to that bound;
    // this also keeps zero away from log2. For 0.75 the floor of the logarithm is -1, which gives
    // a step of 2^-11.
    const double magnitude = std::max(std::fabs(value), 6.103515625e-05);
    return std::ldexp(1.0, int(std::floor(std::log2(magnitude))) - 10);
}

Pixel pixelOf(const HostImage& image, size_t index)
{
    return IxaIspReference::pixelAt(image, uint32_t(index % image.width), uint32_t(index / image.width));
}

HostImage toHalf(const HostImage& image)
{
    HostImage rounded = image;
    for (double& value : rounded.values) {
        value = toHalf(value);
    }
    return rounded;
}

size_t halfStepMisses(const HostImage& device, const HostImage& expected, int channels)
{
    // A size mismatch counts as a miss in each compared component of the expected image, and no
    // pixel is read from images that do not line up.
    if (device.width != expected.width || device.height != expected.height) {
        return size_t(expected.width) * expected.height * size_t(channels);
    }
    size_t misses = 0;
    for (size_t i = 0; i < size_t(expected.width) * expected.height; ++i) {
        const Pixel want = pixelOf(expected, i);
        const Pixel got = pixelOf(device, i);
        for (int c = 0; c < channels; ++c) {
            misses += std::fabs(got[c] - want[c]) > halfStep(want[c]) ? 1 : 0;
        }
    }
    return misses;
}

std::shared_ptr<Image> libraryImage(Handle& handle, const HostImage& image, uint32_t dataType)
{
    const Format format = Format::packed2d(image.width, image.height, dataType);
    const uint32_t channels = format.channels();
    const bool half = format.dataKind() == DataKind::FLOAT && format.bitsPerChannel() == 16;
    if (format.dataKind() != DataKind::FLOAT || (!half && format.bitsPerChannel() != 32)) {
        throw Exceptions::NotSupported("Only float test images");
    }
    // The bytes are filled without gaps between pixels or rows, so the format has to be a packed
    // one, as made above.
    std::vector<uint8_t> bytes(format.byteSize());
    size_t at = 0;
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        const Pixel pixel = pixelOf(image, i);
        for (uint32_t c = 0; c < channels; ++c) {
            if (half) {
                const uint16_t bits = halfBits(float(pixel[c]));
                std::memcpy(&bytes[at], &bits, sizeof bits);
                at += sizeof bits;
            } else {
                const auto value = float(pixel[c]);
                std::memcpy(&bytes[at], &value, sizeof value);
                at += sizeof value;
            }
        }
    }
    return handle.getContext("Cpu")->createImage(format, bytes.data(), 0);
}

HostImage hostImage(const std::shared_ptr<Image>& image)
{
    const Format& format = image->getFormat();
    const uint32_t channels = format.channels();
    const bool half = format.bitsPerChannel() == 16;
    if (format.dataKind() != DataKind::FLOAT) {
        throw Exceptions::NotSupported("Only float test images");
    }
    std::vector<uint8_t> bytes(format.byteSize());
    image->read(bytes.data());
    HostImage result(format.width(), format.height(), channels);
    size_t at = 0;
    // Decodes straight into the values in storage order, which must be the order of the bytes: row
    // by row, channels interleaved. The image's rows must be free of padding.
    for (double& value : result.values) {
        if (half) {
            uint16_t bits = 0;
            std::memcpy(&bits, &bytes[at], sizeof bits);
            value = halfValue(bits);
            at += sizeof bits;
        } else {
            float read = 0;
            std::memcpy(&read, &bytes[at], sizeof read);
            value = read;
            at += sizeof read;
        }
    }
    return result;
}

HostImage randomImage(uint32_t width, uint32_t height, uint32_t seed, double low, double high)
{
    return IxaIspReference::randomImage(width, height, 4, seed, low, high);
}

HostImage smoothImage(uint32_t width, uint32_t height, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    HostImage image(width, height, 4);
    for (uint32_t c = 0; c < 4; ++c) {
        // Separate statements fix the order of the two draws, so a seed gives the same phases each
        // time. Values stay between 0.1 and 0.9, and one pixel to the right changes them by at
        // most about 0.042 (0.2 * 0.21).
        const double px = phase(generator);
        const double py = phase(generator);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                image.at(x, y, c) = 0.5 + 0.2 * std::sin(0.21 * x + px) + 0.2 * std::cos(0.17 * y + py);
            }
        }
    }
    return image;
}

std::shared_ptr<ImageSettings> frameSettings(Handle& handle, const FrameValues& values)
{
    std::shared_ptr<ImageSettings> settings = handle.createImageSettings();
    for (const auto& instance : values) {
        std::shared_ptr<SettingsPool> pool;
        if (instance.first == "GLOBAL") {
            pool = settings->getGlobal();
        } else {
            // A pool is created the first time an instance is named, even when its map of values
            // is empty.
            if (!settings->hasAlgorithmSettings(instance.first)) {
                settings->setAlgorithmSettings(instance.first, handle.createSettingsPool());
            }
            pool = settings->getAlgorithmSettings(instance.first);
        }
        for (const auto& value : instance.second) {
            // The visit hands the pool the value in the type the variant holds, so a bool stays a
            // bool and is not stored as a number.
            std::visit([&](const auto& v) { pool->set(value.first, v); }, value.second);
        }
    }
    return settings;
}

std::vector<std::shared_ptr<Ticket>> runFrame(Handle& handle, Pipe& pipe, const std::shared_ptr<Image>& image,
                                              const FrameValues& values)
{
    std::shared_ptr<Ticket> ticket = handle.createTicket();
    ticket->setImage(image);
    ticket->setSettings(frameSettings(handle, values));
    ticket->assignNewId();
    pipe.getSource(0)->push(ticket);
    pipe.run();
    std::shared_ptr<std::vector<std::shared_ptr<Ticket>>> done = pipe.getSink(0)->takeTickets();
    return *done;
}

std::map<std::string, std::shared_ptr<Image>>
processFrame(Handle& handle, Algorithm& algorithm,
             const std::vector<std::pair<std::string, std::shared_ptr<Image>>>& inputs, const FrameValues& values)
{
    std::shared_ptr<ImageSettings> settings = frameSettings(handle, values);
    std::vector<std::pair<std::string, std::shared_ptr<Ticket>>> tickets;
    uint64_t id = 0;
    for (const auto& input : inputs) {
        std::shared_ptr<Ticket> ticket = handle.createTicket();
        ticket->setImage(input.second);
        ticket->setSettings(settings);
        // The first ticket draws a new id and the later ones copy it, which marks the inputs as
        // parts of one frame. They also share a single settings object.
        if (tickets.empty()) {
            id = ticket->assignNewId();
        } else {
            ticket->setId(id);
        }
        tickets.emplace_back(input.first, ticket);
    }
    InputContainerImpl container;
    feed(container, tickets);
    Collect collected;
    algorithm.process(container, collected);
    std::map<std::string, std::shared_ptr<Image>> images;
    for (const auto& item : collected.items) {
        // If a pin was handed more than one ticket, the last one's image is kept.
        images[item.first] = item.second->getImage();
    }
    return images;
}

double maxDifference(const HostImage& a, const HostImage& b, int channels)
{
    // Infinity exceeds any finite tolerance, so images of different size fail the caller's
    // comparison.
    if (a.width != b.width || a.height != b.height) {
        return INFINITY;
    }
    double worst = 0;
    for (size_t i = 0; i < size_t(a.width) * a.height; ++i) {
        const Pixel pa = pixelOf(a, i);
        const Pixel pb = pixelOf(b, i);
        for (int c = 0; c < channels; ++c) {
            worst = std::max(worst, std::fabs(pa[c] - pb[c]));
        }
    }
    return worst;
}

} // namespace IxaIspTest
