/*
 * Declares the pins, parameters and "Dev" functions of the test algorithms and binds them to
 * function arguments by index. declareFunctions() has to run first, because it creates the handles
 * and the function object that bindArguments() uses. Binding then happens once without a frame and
 * again for each frame, when input formats are known and the output format can be set from them.
 */
#include "KernelAlgorithms.h"

using namespace IxaIsp;

namespace IxaIspTest {

void Shift::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("In");
    out = addOutputPin("Out");
    offset = addParam<float>("offset", 1.0f);
    function = builder.addFunction("shift");
    function->addSource("Dev", "add");
}

void Shift::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setArg(2, offset);
    // The bind during initialize() has no frame and so no input format to copy.
    if (!isUnconfigured()) {
        formats.setOutputFormat("Out", formats.getInputFormat("In"));
    }
    ++binds;
}

bool Blend::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return true;
}

void Blend::declareFunctions(KernelBuilder& builder)
{
    a = addInputPin("A");
    b = addInputPin("B");
    out = addOutputPin("Out");
    weight = addParam<float>("weight", 0.5f);
    invert = addParam<bool>("invert", false);
    function = builder.addFunction("blend");
    function->addSource("Dev", "blend");
}

void Blend::bindArguments()
{
    function->setArg(0, a.getPin());
    function->setArg(1, a.getDimVariant().getPin());
    function->setArg(2, b.getPin());
    function->setArg(3, out.getRefVariant().getPin());
    function->setArg(4, weight);
    function->setArg(5, invert);
    // The width stays 0 until a frame is configured. Argument 6 is set even then, so that the
    // kernel is built with an Int argument at that place; later binds supply the real width, for
    // example 3 for a 3 x 2 image.
    int width = 0;
    if (!isUnconfigured()) {
        const Format format = formats.getInputFormat("A");
        width = static_cast<int>(format.width());
        formats.setOutputFormat("Out", format);
    }
    function->setArg<int>(6, width);
}

void Unbuildable::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("In");
    out = addOutputPin("Out");
    function = builder.addFunction("broken");
    function->addSource("Dev", "no_such_function");
}

void Unbuildable::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
}

void Loose::declareFunctions(KernelBuilder& builder)
{
    // Binding is inherited from Shift, which knows In and Out only, so the pin added below reaches
    // no function argument.
    Shift::declareFunctions(builder);
    addInputPin("Unused");
}

} // namespace IxaIspTest
