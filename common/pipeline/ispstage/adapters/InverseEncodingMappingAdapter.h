#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Gives the inverse encoding mapping the camera's decoding table for its coding mode, scaled from
// codes to 0..1; the identity table when the camera block, the calibration or the table is missing.
// Used only under the ISP wrapper's mutex; the image cache locks for itself.
class InverseEncodingMappingAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit InverseEncodingMappingAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
    int cacheSize() const override { return 1; }

    // Bits of the encoded raw values.
    static constexpr int encodedBitDepth = 10;
};
