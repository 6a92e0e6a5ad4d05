/*
 * Builds a fixed set of renderer stages over one shared wrapper. The first constructor delegates
 * to the second, which makes the stages up front; take then only moves an index on. The group
 * keeps its share of a stage after handing it out, which is how the setters still reach it.
 */
#include "IspRendererGroup.h"

#include "FramePoolRendererIsp.h"
#include "IspWrapper.h"

#include <stdexcept>

IspRendererGroup::IspRendererGroup(const DimensionsFactory* dimensionsFactory, int count,
                                   const std::shared_ptr<IxaIsp::ItemFactory>& factory, const std::string& kernelSource)
    : IspRendererGroup(IspWrapper::create(factory, kernelSource), dimensionsFactory, count)
{
}

IspRendererGroup::IspRendererGroup(std::shared_ptr<IspWrapper> wrapper, const DimensionsFactory* dimensionsFactory,
                                   int count)
    : wrapper(std::move(wrapper))
{
    // The parameter has been moved from by now, hence this->wrapper. A count of zero or less makes
    // no stages.
    for (int i = 0; i < count; ++i) {
        renderers.push_back(std::make_shared<FramePoolRendererIsp>(this->wrapper, dimensionsFactory));
    }
}

std::shared_ptr<FramePoolRendererIsp> IspRendererGroup::take(int pipeType)
{
    // With three stages, the fourth call throws and leaves taken at 3.
    if (taken >= renderers.size()) {
        throw std::out_of_range("invalid deque<T> subscript");
    }
    const std::shared_ptr<FramePoolRendererIsp>& renderer = renderers[taken];
    renderer->pipeType = pipeType;
    ++taken;
    return renderer;
}

void IspRendererGroup::setAlgorithmSetting(const QString& instance, const QString& key, const QVariant& value)
{
    for (const auto& renderer : renderers) {
        renderer->setAlgorithmSetting(instance, key, value);
    }
}

void IspRendererGroup::setAlgorithmEnabled(const QString& instance, bool enabled)
{
    for (const auto& renderer : renderers) {
        renderer->setAlgorithmEnabled(instance, enabled);
    }
}

void IspRendererGroup::setGlobalSetting(const QString& key, const QVariant& value)
{
    for (const auto& renderer : renderers) {
        renderer->setGlobalSetting(key, value);
    }
}
