/*
 * Fills the settings pools of a library ticket from the current frame. The constructor enters one
 * adapter per algorithm type into a map, all bound to the same context object. setContext has to
 * store the frame's facts and the overrides before apply runs. apply then goes through the
 * configurer's algorithms, finds the adapter by type name, lets it write into the instance's pool
 * and writes the overrides on top. The global pool comes last and in the opposite order: overrides
 * first, then its adapter.
 */
#include "IspAdapter.h"

#include "Algorithm.h"
#include "CfaiAdapter.h"
#include "ChromaNoiseFilterAdapter.h"
#include "ColorCubeAdapter.h"
#include "ColorMatrixAdapter.h"
#include "DataConversionAdapter.h"
#include "DeadPixelRemovalAdapter.h"
#include "DevignetteAdapter.h"
#include "DewarpAdapter.h"
#include "FixedPatternNoiseAdapter.h"
#include "GainMapAdapter.h"
#include "GammaAdapter.h"
#include "GlobalSettingsAdapter.h"
#include "HueSaturationValueAdapter.h"
#include "ImageDataConversionAdapter.h"
#include "ImageSettings.h"
#include "InverseEncodingMappingAdapter.h"
#include "LevelsAdapter.h"
#include "MaskAdapter.h"
#include "PipeConfigurer.h"
#include "PlanarInputAdapter.h"
#include "ProcessCalibrationDatabase.h"
#include "ScalerAdapter.h"
#include "SdiMetadataTicketSection.h"
#include "SettingsPool.h"
#include "SharpenAdapter.h"
#include "SolidColorAdapter.h"
#include "SpatialNoiseFilterAdapter.h"
#include "TemporalNoiseFilterAdapter.h"
#include "Ticket.h"
// The frame pipeline and the library both have a Ticket.h; the bare name is the pipeline's (it is
// linked first) and the library's comes in through its implementation header beside it.
#include "IspStageLogging.h"
#include "TicketImpl.h"

#include <QDebug>
#include <cmath>
#include <limits>

namespace {

// Used both to enter the adapter and to fetch it with at() in apply, which would throw if the two
// names differed.
const char* const GlobalSettingsType = "GlobalSettings";

// Gives an adapter an instance's overrides for the one apply call they are valid for.
class OverridesScope
{
public:
    // Only the pointer is handed on, so the map has to outlive this scope; apply keeps it in a
    // local variable for that reason.
    OverridesScope(IspAlgorithmAdapter& adapter, const QVariantMap* overrides)
        : adapter(adapter)
    {
        adapter.setOverrides(overrides);
    }
    // Runs also when the adapter throws, so no adapter is left pointing at a map that has gone.
    ~OverridesScope() { adapter.setOverrides(nullptr); }
    OverridesScope(const OverridesScope&) = delete;
    OverridesScope& operator=(const OverridesScope&) = delete;

private:
    IspAlgorithmAdapter& adapter;
};

void applyAdapter(IspAlgorithmAdapter& adapter, const std::string& instanceName, IxaIsp::SettingsPool& settings,
                  const QVariantMap* overrides)
{
    OverridesScope scope(adapter, overrides);
    adapter.apply(instanceName, settings);
}

} // namespace

// Members are initialised in the order of their declaration, so the share is taken before context
// borrows its raw pointer. In reverse, the adapters are destroyed before the context and the
// database they refer to.
IspAdapter::IspAdapter()
    : calibrationDatabase(ProcessCalibrationDatabase::share())
    // A database published without a share lives as long as its publisher.
    , context(calibrationDatabase ? calibrationDatabase.get() : ProcessCalibrationDatabase::get())
{
    // The adapters in the order they are made; each algorithm type that needs frame-dependent
    // settings joins with one line.
    addAdapter<GlobalSettingsAdapter>(GlobalSettingsType);
    // The string, not the class name, is what apply compares with an algorithm's getTypeName, so
    // it must match exactly. Entering the same string twice throws InvalidState out of the
    // constructor.
    addAdapter<ImageDataConversionAdapter>("ImageDataConversion");
    addAdapter<DataConversionAdapter>("DataConversion");
    addAdapter<PlanarInputAdapter>("CombinedAlgorithm");
    addAdapter<ColorMatrixAdapter>("ColorMatrix");
    addAdapter<DevignetteAdapter>("Devignette");
    addAdapter<FixedPatternNoiseAdapter>("FixedPatternNoise");
    addAdapter<GammaAdapter>("Gamma");
    addAdapter<HueSaturationValueAdapter>("HueSaturationValue");
    addAdapter<InverseEncodingMappingAdapter>("InverseEncodingMapping");
    addAdapter<LevelsAdapter>("Levels");
    addAdapter<DeadPixelRemovalAdapter>("DeadPixelRemoval");
    addAdapter<TemporalNoiseFilterAdapter>("TemporalNoiseFilter");
    addAdapter<ColorCubeAdapter>("ColorCube");
    addAdapter<GainMapAdapter>("GainMap");
    addAdapter<ScalerAdapter>("Scaler");
    addAdapter<CfaiAdapter>("Cfai");
    addAdapter<ChromaNoiseFilterAdapter>("ChromaNoiseFilter");
    addAdapter<SpatialNoiseFilterAdapter>("SpatialNoiseFilter");
    addAdapter<SharpenAdapter>("Sharpen");
    addAdapter<MaskAdapter>("Mask");
    addAdapter<DewarpAdapter>("Dewarp");
    addAdapter<SolidColorAdapter>("SolidColor");
}

IspAdapter::~IspAdapter() = default;

void IspAdapter::invalidateDevice(const std::string& deviceId)
{
    for (auto& entry : adapters) {
        // Only adapters derived from StaticFunctionAdapter take part; for the others the cast
        // gives null and they are passed over.
        if (auto* cached = dynamic_cast<StaticFunctionAdapter*>(entry.second.get())) {
            cached->invalidateDevice(deviceId);
        }
    }
}

void IspAdapter::setContext(const Ticket& ticket, const Dimensions& input, const Dimensions& output,
                            const QVariantMap& newOverrides)
{
    // The address is kept, not a copy, and it stays set after the run until the next call replaces
    // it.
    context.ticket = &ticket;
    const std::shared_ptr<SdiMetadataTicketSection> metadata = ticket.get<SdiMetadataTicketSection>();
    // The local share of the section ends with this function, so both block pointers rely on the
    // ticket still holding the section.
    context.cameraBlock = metadata ? metadata->cameraBlock : nullptr;
    context.deviceBlock = metadata ? metadata->deviceBlock : nullptr;
    context.inputDimensions = input;
    context.outputDimensions = output;
    overrides = newOverrides;
}

void IspAdapter::apply(IxaIsp::PipeConfigurer* configurer, IxaIsp::Ticket* ticket)
{
    // These checks come before the first write, so a failure in one of them leaves the pools
    // untouched.
    if (configurer == nullptr || ticket == nullptr) {
        throw IxaIsp::Exceptions::InvalidArg("Empty configurer or ticket");
    }
    const std::shared_ptr<IxaIsp::ImageSettings> settings = ticket->getSettings();
    if (!settings) {
        throw IxaIsp::Exceptions::InvalidArg("Ticket without settings");
    }
    // Every adapter reads the frame's ticket; without one there is nothing to compute from.
    if (context.ticket == nullptr) {
        throw IxaIsp::Exceptions::InvalidState("Frame context not set");
    }

    // Without an algorithm map the instances are skipped, but the global pool below is still
    // filled.
    if (const std::shared_ptr<IxaIsp::AlgorithmMap> algorithms = configurer->getAlgorithms()) {
        for (const auto& [instanceName, algorithm] : *algorithms) {
            // An instance without settings in this ticket is passed over whole, so overrides
            // addressed to it have no effect either.
            if (!settings->hasAlgorithmSettings(instanceName)) {
                continue;
            }
            const std::shared_ptr<IxaIsp::SettingsPool> pool = settings->getAlgorithmSettings(instanceName);
            // The outer map goes from instance name to a nested map of key and value. An entry
            // that is no map comes out of toMap empty, and the adapter then gets an empty map
            // rather than null.
            const auto found = overrides.constFind(QString::fromStdString(instanceName));
            const bool hasOverrides = found != overrides.constEnd();
            const QVariantMap instanceOverrides = hasOverrides ? found.value().toMap() : QVariantMap();
            // A null algorithm or a type without an adapter skips only the computed values; the
            // overrides below are still written.
            if (algorithm) {
                const auto adapter = adapters.find(algorithm->getTypeName());
                if (adapter != adapters.end()) {
                    applyAdapter(*adapter->second, instanceName, *pool, hasOverrides ? &instanceOverrides : nullptr);
                }
            }
            // After the adapter, so that an override has the last word for its key.
            if (hasOverrides) {
                writeOverrides(instanceOverrides, *pool);
            }
        }
    }

    const std::shared_ptr<IxaIsp::SettingsPool> global = settings->getGlobal();
    if (!global) {
        throw IxaIsp::Exceptions::InvalidArg("Ticket without global settings");
    }
    const auto found = overrides.constFind(QString::fromLatin1(GlobalInstance));
    const bool hasGlobalOverrides = found != overrides.constEnd();
    const QVariantMap globalOverrides = hasGlobalOverrides ? found.value().toMap() : QVariantMap();
    if (hasGlobalOverrides) {
        writeOverrides(globalOverrides, *global);
    }
    // The frame's identity comes last and so wins over overrides of the same keys.
    applyAdapter(*adapters.at(GlobalSettingsType), std::string(), *global,
                 hasGlobalOverrides ? &globalOverrides : nullptr);
}

// Picks the setter by the type stored in the variant and does not try conversions: a double 1.5 is
// set as float 1.5 and an unsigned 3 as int 3, while a string "3" is left out. A rejected or
// ignored entry leaves the key as it was in the pool.
void IspAdapter::writeOverrides(const QVariantMap& entries, IxaIsp::SettingsPool& settings)
{
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const std::string key = it.key().toStdString();
        const QVariant& value = it.value();
        switch (value.userType()) {
        case QMetaType::Bool:
            settings.set(key, value.toBool());
            break;
        case QMetaType::Int:
            settings.set(key, value.toInt());
            break;
        case QMetaType::UInt: {
            // Above the int range the value would come out negative.
            const uint number = value.toUInt();
            // 2147483647 still passes; 2147483648 is the first value logged and dropped.
            if (number > static_cast<uint>(std::numeric_limits<int>::max())) {
                qCWarning(lcIspStage) << "Override" << it.key() << "out of range:" << number;
                break;
            }
            settings.set(key, static_cast<int>(number));
            break;
        }
        case QMetaType::Double: {
            // A finite double beyond the float range has no float to become.
            const double number = value.toDouble();
            // The largest float is about 3.4e38, so 1e39 is dropped. Infinities and NaN skip this
            // test through isfinite, because float can represent them.
            if (std::isfinite(number) && std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
                qCWarning(lcIspStage) << "Override" << it.key() << "out of range:" << number;
                break;
            }
            settings.set(key, static_cast<float>(number));
            break;
        }
        // A variant holding a float or a 64-bit integer ends here too, since those have type codes
        // of their own.
        default:
            break;
        }
    }
}
