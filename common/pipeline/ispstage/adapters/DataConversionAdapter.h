#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Tells the input conversion to bring the frame into half-float pixels of its channel count, and the
// output conversion to write the output frame's data type, layout and bit depth (switched off when
// the output frame is an image, which the image conversion of the fused stage writes).
// Used only under the ISP wrapper's mutex.
class DataConversionAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit DataConversionAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
