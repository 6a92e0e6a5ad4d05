#pragma once

#include <QString>
#include <QVariant>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

class DimensionsFactory;
class FramePoolRendererIsp;
class IspWrapper;

namespace IxaIsp {
class ItemFactory;
}

// A fixed number of ISP renderer stages over one shared IspWrapper, handed out once each in
// creation order. Used on the thread that builds the preview pipe, before the stages run.
class IspRendererGroup
{
public:
    // Makes the wrapper over factory and kernelSource (see IspWrapper::create), then count stages.
    IspRendererGroup(const DimensionsFactory* dimensionsFactory, int count,
                     const std::shared_ptr<IxaIsp::ItemFactory>& factory, const std::string& kernelSource);
    // count stages over an existing wrapper, which may be empty.
    IspRendererGroup(std::shared_ptr<IspWrapper> wrapper, const DimensionsFactory* dimensionsFactory, int count);

    // The next stage, with its pipe type set (0 = from the frame formats); std::out_of_range
    // "invalid deque<T> subscript" once every stage has been taken.
    std::shared_ptr<FramePoolRendererIsp> take(int pipeType);

    // On every stage of the group, taken or not.
    void setAlgorithmSetting(const QString& instance, const QString& key, const QVariant& value);
    void setAlgorithmEnabled(const QString& instance, bool enabled);
    void setGlobalSetting(const QString& key, const QVariant& value);

    // Empty when the wrapper's set-up failed; the stages then fail their init.
    const std::shared_ptr<IspWrapper>& getWrapper() const { return wrapper; }
    size_t size() const { return renderers.size(); }

private:
    std::shared_ptr<IspWrapper> wrapper;
    std::deque<std::shared_ptr<FramePoolRendererIsp>> renderers;
    size_t taken = 0;
};
