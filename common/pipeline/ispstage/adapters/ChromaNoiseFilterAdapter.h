#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Sets the chroma noise filter from the frame's section: its window and the wavelet thresholds and
// bilateral sigmas that grow with the strength; off without a section on tickets that are not of
// the live kinds, and at strengths of 0.01 and below. Used only under the ISP wrapper's mutex.
class ChromaNoiseFilterAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit ChromaNoiseFilterAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
