/*
 * Declares three matching write and read pairs: for a format with its flags, for an image with its
 * format, and for bare pixel data. Only the JSON library's forward declarations are included.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace IxaIsp {

class Context;
class Format;
class Image;

// JSON form of formats and images in settings documents.
void writeFormatJson(const Format& format, uint32_t flags, nlohmann::json& value);
void readFormatJson(nlohmann::json& value, Format& format, uint32_t& flags);
void writeImageJson(const std::shared_ptr<Image>& image, const Format& format, nlohmann::json& value);
// Replaces image only if the document holds pixel data.
void readImageJson(const std::shared_ptr<Context>& context, nlohmann::json& value, std::shared_ptr<Image>& image,
                   Format& format);
void writeImageData(const std::shared_ptr<Image>& image, nlohmann::json& value);
void readImageData(nlohmann::json& value, const std::shared_ptr<Image>& image);

} // namespace IxaIsp
