#pragma once

#include "KernelImpl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class CodeGenerator;

// Collects the per-pixel functions of one or more kernel algorithms and builds the one kernel that
// fuses them: unconnected inputs are read from images, the functions are called in order, each
// connected input takes the output that feeds it, and outputs nobody consumes are written to
// images. Lives inside its kernel algorithm; used by one thread at a time under the caller's
// serialisation, no lock.
class KernelBuilder
{
public:
    KernelBuilder();
    virtual ~KernelBuilder();

    std::shared_ptr<FuncImpl> addFunction(const std::string& name);
    void addFunctions(const std::vector<std::shared_ptr<FuncImpl>>& list);
    const std::vector<std::shared_ptr<FuncImpl>>& getFunctions() const { return functions; }
    // Records that the input of that qualified name is fed by the output; a later call for the
    // same input replaces the output.
    void connect(const std::string& output, const std::string& input);
    const std::map<std::string, std::string>& getConnections() const { return connections; }
    void setPosition(uint32_t value) { position = value; }
    uint32_t getPosition() const { return position; }
    // On (the default), a kernel whose functions all have their eight-pixel form in each of its
    // languages works through eight pixels of a row a work item: CPU devices run the float8 code
    // in a fraction of the one-pixel form's time, which their work-group vectoriser leaves scalar.
    // Off, every kernel takes the one-pixel form, the form that suits devices with wide work-groups.
    void setEightPixelForms(bool allowed) { eightPixelForms = allowed; }
    // On, the first input read from outside the kernel is the frame's planar 16-bit buffer itself
    // (a PlanarBufferParamImpl and its companions) rather than an image; off (the default), an image.
    void setPlanarInput(bool planar) { planarInput = planar; }
    bool hasPlanarInput() const { return planarInput; }
    // A kernel of that name over every function, with a generated source for each language in
    // which every function has one.
    std::shared_ptr<KernelImpl> buildKernel(const std::string& name);

private:
    void generate(KernelImpl& kernel, const std::string& language);
    void declare(const std::shared_ptr<ParamBase>& param, bool collect);

    std::vector<std::shared_ptr<FuncImpl>> functions;
    std::map<std::string, std::string> connections;
    std::vector<std::shared_ptr<ParamBase>> collected;
    std::shared_ptr<CodeGenerator> generator;
    uint32_t position = 0;
    bool eightPixelForms = true;
    bool planarInput = false;
    // The pixels per work item of the kernel being generated.
    uint32_t pixelsPerItem = 1;
};

} // namespace IxaIsp
