#pragma once

#include "Adapter.h"
#include "Exception.h"
#include "IspAdapterContext.h"
#include "IspAlgorithmAdapter.h"

#include <QVariantMap>
#include <map>
#include <memory>
#include <string>

class Dimensions;
class Ticket;

// The application's filler of per-frame algorithm settings. Before each run the ISP wrapper
// gives it the frame (setContext); the library then calls apply from the configurer's ticket
// creation, and for every instance of the pipe the adapter of its algorithm type writes what it
// computes from the frame, then the renderer's overrides are written on top. One exists per ISP
// wrapper and serves all its renderer threads; every call comes under the wrapper's mutex, so it
// and its adapters hold no lock of their own.
class IspAdapter : public IxaIsp::Adapter
{
public:
    // Instance name under which the overrides address the global settings pool.
    static constexpr const char* GlobalInstance = "GLOBAL";

    IspAdapter();
    ~IspAdapter() override;
    IspAdapter(const IspAdapter&) = delete;
    IspAdapter& operator=(const IspAdapter&) = delete;

    // The frame whose settings come next; the ticket must outlive the frame's run.
    void setContext(const Ticket& ticket, const Dimensions& input, const Dimensions& output,
                    const QVariantMap& overrides);
    void apply(IxaIsp::PipeConfigurer* configurer, IxaIsp::Ticket* ticket) override;
    // Forgets every calibration image made for the device, whose package has been replaced.
    void invalidateDevice(const std::string& deviceId);

    // Writes the bool, int, unsigned and double entries (the last as float); others are ignored.
    static void writeOverrides(const QVariantMap& overrides, IxaIsp::SettingsPool& settings);

protected:
    // Enters the adapter serving one algorithm type; the constructor lists them one line each.
    template <class T>
    T& addAdapter(const std::string& typeName);

private:
    // The database published when the adapter was made, which its adapters keep using: held, so
    // that a wrapper shared by decoders outlives no runtime's store it reads.
    std::shared_ptr<CalibrationDatabase> calibrationDatabase;
    IspAdapterContext context;
    std::map<std::string, std::unique_ptr<IspAlgorithmAdapter>> adapters;
    QVariantMap overrides;
};

template <class T>
T& IspAdapter::addAdapter(const std::string& typeName)
{
    if (adapters.count(typeName) != 0) {
        throw IxaIsp::Exceptions::InvalidState("Adapter for %s exists", typeName.c_str());
    }
    auto adapter = std::make_unique<T>(context);
    adapter->init();
    T& entered = *adapter;
    adapters.emplace(typeName, std::move(adapter));
    return entered;
}
