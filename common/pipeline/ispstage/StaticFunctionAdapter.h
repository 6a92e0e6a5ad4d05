#pragma once

#include "CalibrationImageCache.h"

#include <string>

class IspAdapterContext;

// The common base of every per-algorithm adapter: the frame context it reads at apply time, so
// that it always sees the current frame, and its cache of images built from calibration data.
// Used only under the ISP wrapper's mutex; the cache locks for itself.
class StaticFunctionAdapter
{
public:
    explicit StaticFunctionAdapter(const IspAdapterContext& context);
    virtual ~StaticFunctionAdapter();
    StaticFunctionAdapter(const StaticFunctionAdapter&) = delete;
    StaticFunctionAdapter& operator=(const StaticFunctionAdapter&) = delete;

    // Called once, right after construction: sizes the image cache.
    virtual void init();
    // How many calibration images this adapter keeps; none unless it says so.
    virtual int cacheSize() const;
    // Drops the cached images of the device; every cache key starts with the device id and "/".
    void invalidateDevice(const std::string& deviceId);

protected:
    const IspAdapterContext& context() const { return *frameContext; }
    CalibrationImageCache& imageCache() { return cache; }

private:
    const IspAdapterContext* frameContext;
    CalibrationImageCache cache;
};
