/*
 * Declares one kernel function with 22 float parameters and passes them on purely by position.
 * declareFunctions fills params, and bindArguments hands entry i over as argument 2 + i, behind
 * the two pins. The order of the push_back calls is therefore the kernel's argument order, so
 * adding or moving a parameter means changing the kernel source too.
 */
#include "Algorithm_ColorMatrix.h"

#include "Context_OpenCl.h"

#include <string>

namespace IxaIsp {

Algorithm_ColorMatrix::Algorithm_ColorMatrix() = default;
Algorithm_ColorMatrix::~Algorithm_ColorMatrix() = default;

void Algorithm_ColorMatrix::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RGB");
    out = addOutputPin("RGB");
    for (const char* matrix : {"matrix", "s2sMatrix"}) {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The defaults form identity matrices. Key "s2sMatrix01" is entry 9 + 1 = 10 of
                // params and so argument 12.
                const std::string key = matrix + std::to_string(row) + std::to_string(column);
                params.push_back(addParam<float>(key, row == column ? 1.0f : 0.0f));
            }
        }
    }
    for (const char* gain : {"wbGainR", "wbGainG", "wbGainB"}) {
        params.push_back(addParam<float>(gain, 1.0f));
    }
    params.push_back(addParam<float>("recoveryStrength", 0.0f));
    function = builder.addFunction("colorMatrix");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_colormatrix.cl");
    function->addEightPixelForm(Context_OpenCl::typeName());
}

void Algorithm_ColorMatrix::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    for (size_t i = 0; i < params.size(); ++i) {
        function->setArg(static_cast<uint32_t>(2 + i), params[i]);
    }
}

} // namespace IxaIsp
