#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

#include "GammaCache.h"

// Gives the gamma and inverse gamma instances their lookups from the frame's gamma section (with a
// per-instance "standard" override), through the cache that keeps them; the instance named exactly
// "InverseGamma" is the inverse one.
// Used only under the ISP wrapper's mutex.
class GammaAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit GammaAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;

    static constexpr int lookupSize = 1024;

private:
    GammaCache cache;
};
