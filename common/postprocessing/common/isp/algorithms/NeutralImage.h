#pragma once

#include <memory>

namespace IxaIsp {

class Format;
class Handle;
class Image;
class ImageParamImpl;

// Per-frame images that an algorithm binds in place of one its settings did not supply. A pool
// entry holding only a format yields a fresh host image of undefined content; a fused kernel reads
// that image whether or not the member switched itself off, so the member binds a neutral image of
// its own instead (identity table, zero offsets...).

// True when the parameter holds an image that the frame supplied, not the algorithm's own.
bool isSupplied(const ImageParamImpl& param, const std::shared_ptr<Image>& own);

// Makes `own` once, a host image of `format` holding `values`, and binds it to the parameter.
void bindNeutral(Handle& handle, ImageParamImpl& param, std::shared_ptr<Image>& own, const Format& format,
                 const float* values);

} // namespace IxaIsp
