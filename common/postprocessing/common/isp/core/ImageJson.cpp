/*
 * Converts formats and images to JSON and back. An image is stored as a "format" object plus an
 * optional "data" array with one number for each element, where the element type follows from the
 * format. Writing reads the pixels into a byte buffer and turns them into numbers. Reading narrows
 * the numbers back into such a buffer, compares its size with the image's and only then copies it
 * to host memory. The format therefore has to be read first, because it decides both the image's
 * size and the element type.
 */
#include "ImageJson.h"

#include "Cast.h"
#include "Context.h"
#include "Exception.h"
#include "Format.h"
#include "Image.h"
#include "ImageContext_Cpu.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace IxaIsp {

namespace {

// The kinds of number a data array can hold; both directions choose their conversion by it.
enum class Element
{
    U8,
    U16,
    U32,
    F32
};

struct ElementType
{
    Element element;
    uint32_t bytes;
};

// Chooses how pixel bytes are split into JSON numbers. The packed check must come first, as such
// formats have no whole byte per channel. Only 32-bit channels are checked for float, so 16-bit
// ones go out as raw integers whatever their data kind. Other widths are handled byte by byte.
ElementType elementTypeOf(const Format& format)
{
    const uint32_t bits = format.bitsPerChannel();
    // 565 and 555 pack three channels into two bytes: one 16-bit element per pixel.
    if (format.bytesPerChannel() == 0) {
        return {Element::U16, 2};
    }
    if (bits == 16) {
        return {Element::U16, 2};
    }
    if (bits == 32) {
        return {format.dataKind() == DataKind::FLOAT ? Element::F32 : Element::U32, 4};
    }
    return {Element::U8, 1};
}

// A number from a document narrowed to an integer type: integers keep their low bits, floating
// point is cut to its integer part; values no integer holds are refused instead of converted.
uint64_t integerBits(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>();
    }
    if (value.is_number_integer()) {
        return static_cast<uint64_t>(value.get<int64_t>());
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. The limits lie just inside the int64_t range, since casting a larger double would
        // be undefined behaviour.
        if (!(d > -9.2e18 && d < 9.2e18)) {
            throw Exceptions::InvalidArg("Number out of range in json");
        }
        // Going through the signed type keeps negative values defined: -1.7 becomes -1 and then
        // the 64-bit pattern with all bits set.
        return static_cast<uint64_t>(static_cast<int64_t>(d));
    }
    // Not a number: let the JSON library raise its type error.
    return value.get<uint64_t>();
}

// Keeps the low 32 bits, so -1 reads as 4294967295. A missing key arrives here as null, because
// the non-const operator[] inserts it, and ends in the JSON library's type error.
uint32_t readNumber(nlohmann::json& value)
{
    return static_cast<uint32_t>(integerBits(value));
}

} // namespace

void writeFormatJson(const Format& format, uint32_t flags, nlohmann::json& value)
{
    value["width"] = format.width();
    value["height"] = format.height();
    value["depth"] = format.depth();
    value["dimensions"] = format.dimensionsField();
    value["dataType"] = dataTypeName(format.dataType());
    value["dataLayout"] = dataLayoutName(format.dataLayoutField());
    value["flags"] = flags;
    // Writes the explicit strides of all four levels; readFormatJson expects four entries in the
    // same order.
    value["stride"] = nlohmann::json::array(
        {format.explicitStride(0), format.explicitStride(1), format.explicitStride(2), format.explicitStride(3)});
}

void readFormatJson(nlohmann::json& value, Format& format, uint32_t& flags)
{
    format.setWidth(readNumber(value["width"]));
    format.setHeight(readNumber(value["height"]));
    format.setDepth(readNumber(value["depth"]));
    format.setDimensions(readNumber(value["dimensions"]));
    const uint32_t dataType = dataTypeFromName(value["dataType"].get<std::string>());
    const uint32_t dataLayout = dataLayoutFromName(value["dataLayout"].get<std::string>());
    flags = readNumber(value["flags"]);
    nlohmann::json& strides = value["stride"];
    uint32_t stride[4];
    for (uint32_t level = 0; level < 4; ++level) {
        stride[level] = readNumber(strides[level]);
    }
    // The format is built anew because the strides, data type and layout are passed through the
    // constructor; the four values set above are carried over.
    format =
        Format(format.width(), format.height(), format.depth(), stride, format.dimensionsField(), dataType, dataLayout);
}

// A null image still yields a valid entry: flags are written as 0 and "data" is left out, which
// readImageJson takes as a format without pixels.
void writeImageJson(const std::shared_ptr<Image>& image, const Format& format, nlohmann::json& value)
{
    const uint32_t flags = image ? image->getFlags() : 0;
    writeFormatJson(format, flags, value["format"]);
    if (image) {
        writeImageData(image, value["data"]);
    }
}

void readImageJson(const std::shared_ptr<Context>& context, nlohmann::json& value, std::shared_ptr<Image>& image,
                   Format& format)
{
    uint32_t flags = 0;
    readFormatJson(value["format"], format, flags);
    // Without "data" the caller's image pointer stays as it was; only format has been updated.
    if (value.contains("data")) {
        std::shared_ptr<Image> created = context->createImage(format, nullptr, flags);
        readImageData(value["data"], created);
        // Assigned last, so a failure while creating or filling the new image leaves the caller's
        // old one in place.
        image = created;
    }
}

void writeImageData(const std::shared_ptr<Image>& image, nlohmann::json& value)
{
    const Format& format = image->getFormat();
    const ElementType type = elementTypeOf(format);
    const uint32_t size = image->getSize();
    // The number of elements, not pixels: 64 bytes of 32-bit data give 16 entries.
    const size_t count = size / type.bytes;
    std::vector<uint8_t> buffer(size, 0);
    image->read(buffer.data());

    nlohmann::json array = nlohmann::json::array();
    array.get_ref<nlohmann::json::array_t&>().reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* at = buffer.data() + i * type.bytes;
        switch (type.element) {
        case Element::U8:
            array.push_back(at[0]);
            break;
        case Element::U16: {
            uint16_t v;
            // The buffer holds plain bytes, so memcpy is used instead of reading through a cast
            // pointer, which would break aliasing rules.
            std::memcpy(&v, at, sizeof(v));
            array.push_back(v);
            break;
        }
        case Element::U32: {
            uint32_t v;
            std::memcpy(&v, at, sizeof(v));
            array.push_back(v);
            break;
        }
        case Element::F32: {
            float v;
            std::memcpy(&v, at, sizeof(v));
            // JSON has no notation for NaN or infinity, so such values are written as null.
            if (std::isfinite(v)) {
                array.push_back(static_cast<double>(v));
            } else {
                array.push_back(nullptr);
            }
            break;
        }
        }
    }
    // The array is built aside and moved in at the end, so value is untouched if reading the image
    // throws.
    value = std::move(array);
}

// Fills the image from a JSON array. The array must match the image's byte size exactly; nothing
// is written to the image before that check has passed.
void readImageData(nlohmann::json& value, const std::shared_ptr<Image>& image)
{
    const Format& format = image->getFormat();
    const ElementType type = elementTypeOf(format);
    if (!value.is_array()) {
        (void)value.get<nlohmann::json::array_t>(); // raises the JSON library's type error
    }
    // Every element is narrowed first, so an element that is not a number fails as a type error
    // before the length is compared.
    std::vector<uint8_t> buffer(static_cast<size_t>(type.bytes) * value.size(), 0);
    size_t i = 0;
    for (const nlohmann::json& element : value) {
        uint8_t* at = buffer.data() + i * type.bytes;
        if (type.element == Element::F32) {
            const float v = element.get<float>();
            std::memcpy(at, &v, sizeof(v));
        } else {
            const uint64_t bits = integerBits(element);
            if (type.element == Element::U8) {
                // Only the low byte is kept, so 300 is stored as 44 and -1 as 255.
                at[0] = static_cast<uint8_t>(bits);
            } else if (type.element == Element::U16) {
                const uint16_t v = static_cast<uint16_t>(bits);
                std::memcpy(at, &v, sizeof(v));
            } else {
                const uint32_t v = static_cast<uint32_t>(bits);
                std::memcpy(at, &v, sizeof(v));
            }
        }
        ++i;
    }
    // The size in bytes that the document supplies: 10 numbers for a 16-bit format make 20.
    const uint64_t expected = buffer.size();
    const uint32_t actual = image->getSize();
    if (expected != actual) {
        throw Exceptions::InternalError("Imported data size from json (%d) does not match image size (%d)",
                                        static_cast<int>(expected), static_cast<int>(actual));
    }
    // Asks for the CPU context because the copy needs a host pointer.
    std::shared_ptr<ImageContext_Cpu> host = image->getContext<ImageContext_Cpu>();
    std::memcpy(host->getData(), buffer.data(), actual);
}

} // namespace IxaIsp
