#pragma once

#include "ItemBase.h"
#include "ParamBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace IxaIsp {

class Context;
class Image;
class ParamBase;

// Code for one or more compute back ends, keyed by context type name, with its arguments by index.
class ImplementationBase : public ItemBase
{
public:
    struct SourceEntry
    {
        bool isInline = true;
        std::string text;
    };

    ImplementationBase();
    ~ImplementationBase() override;

    // Everything up to and including the last "/" or "\" of a path.
    static std::string directoryOf(const std::string& path);
    // The folder of the library's kernel sources, fixed at build time.
    static std::string kernelSourceDirectory();

    void addSourceFile(const std::string& contextType, const std::string& fileName);
    void addSource(const std::string& contextType, const std::string& text);
    bool hasImplementation(const std::string& contextType) const;
    void getImplementationTypes(std::vector<std::string>& types) const;
    std::string getSource(const std::string& contextType) const;

    uint32_t argCount() const;
    std::shared_ptr<ParamBase> getArg(uint32_t index) const;
    void setArg(uint32_t index, const std::shared_ptr<ParamBase>& param);
    // A parameter held through its own class (the shared pointer addParam returns) is bound as
    // itself; without this it would be taken for a value and never link.
    template <class P, class = std::enable_if_t<std::is_base_of<ParamBase, P>::value>>
    void setArg(uint32_t index, const std::shared_ptr<P>& param)
    {
        setArg(index, std::static_pointer_cast<ParamBase>(param));
    }
    template <class T>
    void setArg(uint32_t index, T value);
    void setImageArg(uint32_t index, const std::shared_ptr<Image>& image, int32_t dimensions);
    void resetArgs();
    const std::map<uint32_t, std::shared_ptr<ParamBase>>& getArgs() const { return args; }

    void compile(const std::shared_ptr<Context>& context);
    void run(const std::shared_ptr<Context>& context, bool resetAfterRun);

private:
    std::map<std::string, SourceEntry> sources;
    std::map<uint32_t, std::shared_ptr<ParamBase>> args;
};

template <>
void ImplementationBase::setArg<int>(uint32_t index, int value);
template <>
void ImplementationBase::setArg<float>(uint32_t index, float value);

} // namespace IxaIsp
