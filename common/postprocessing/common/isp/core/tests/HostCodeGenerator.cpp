#include "HostCodeGenerator.h"

#include "Exception.h"
#include "KernelImpl.h"
#include "PinImpl.h"

#include <map>
#include <sstream>

using namespace IxaIsp;

namespace IxaIspTest {

namespace {

std::string declaration(const ParamBase& arg)
{
    std::string text;
    if (arg.isImage()) {
        text = arg.getKind() == ParamKind::OutputPin ? "write_only " : "read_only ";
    }
    text += kernelTypeName(arg.getType());
    if (arg.isByReference()) {
        text += "&";
    }
    return text + " " + arg.getName(true);
}

} // namespace

std::string HostCodeGenerator::generate(KernelImpl& kernel, const std::string&)
{
    std::vector<std::shared_ptr<ParamBase>> args;
    std::map<const ParamBase*, uint32_t> indexOf;
    auto indexFor = [&](const std::shared_ptr<ParamBase>& key, const std::shared_ptr<ParamBase>& arg) {
        auto found = indexOf.find(key.get());
        if (found != indexOf.end()) {
            return found->second;
        }
        const auto index = static_cast<uint32_t>(args.size());
        args.push_back(arg);
        indexOf.emplace(key.get(), index);
        return index;
    };
    auto imageVariant = [](const std::shared_ptr<ParamBase>& pin) {
        auto image = std::make_shared<Pin>();
        image->setName(pin->getName(false));
        image->setPrefixes(pin->getPrefixes());
        image->addPrefix("image_");
        image->setKind(pin->getKind());
        image->setPinType(Pin::Image2d);
        image->setLinkedParam(pin);
        return image;
    };

    std::ostringstream calls;
    for (const Func& function : *kernel.getFunctions()) {
        const FuncImpl& impl = *function.impl;
        calls << "call " << impl.getName(true);
        if (const std::shared_ptr<ParamBase> enabled = impl.getEnabledParam()) {
            calls << " if " << indexFor(enabled, enabled);
        }
        for (uint32_t i = 0; i < impl.argCount(); ++i) {
            const std::shared_ptr<ParamBase> arg = impl.getArg(i);
            const auto* pin = dynamic_cast<const Pin*>(arg.get());
            if (arg->getKind() == ParamKind::CoordinatePin) {
                calls << " coord";
            } else if (pin != nullptr) {
                const std::shared_ptr<ParamBase> base = arg->hasLinkedParam() ? arg->getLinkedParam() : arg;
                if (pin->getPinType() == Pin::Image2d) {
                    throw Exceptions::NotSupported("Functions take pins by value or by reference");
                }
                if (indexOf.count(base.get()) == 0) {
                    indexFor(base, imageVariant(base));
                }
                calls << (pin->getPinType() == Pin::Reference ? " ref " : " val ") << indexOf.at(base.get());
            } else {
                calls << " arg " << indexFor(arg, arg);
            }
        }
        calls << "\n";
    }

    std::ostringstream text;
    text << "kernel " << kernel.getName(true) << "\n";
    for (uint32_t i = 0; i < args.size(); ++i) {
        text << "arg " << i << " " << declaration(*args[i]) << "\n";
        kernel.setArg(i, args[i]);
    }
    return text.str() + calls.str();
}

} // namespace IxaIspTest
