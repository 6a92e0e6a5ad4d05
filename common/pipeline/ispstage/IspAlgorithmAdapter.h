#pragma once

#include <QVariantMap>
#include <string>

namespace IxaIsp {
class SettingsPool;
}

// What a per-algorithm adapter does for IspAdapter: write the keys of one algorithm instance's
// settings pool for the current frame. Used only under the ISP wrapper's mutex; no lock.
class IspAlgorithmAdapter
{
public:
    virtual ~IspAlgorithmAdapter();
    // instanceName is empty for the global pool.
    virtual void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) = 0;

    // The overrides of the instance being applied, or null; IspAdapter sets them for one apply.
    void setOverrides(const QVariantMap* overrides) { instanceOverrides = overrides; }

protected:
    const QVariantMap* overrides() const { return instanceOverrides; }

private:
    const QVariantMap* instanceOverrides = nullptr;
};
