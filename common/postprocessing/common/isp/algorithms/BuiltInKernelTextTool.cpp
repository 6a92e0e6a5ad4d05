// Build-time tool: collects the library's kernel blocks on a handle whose "OpenCl" context is
// never opened (no device is needed where the library is built) and writes them as the header
// that defines the built-in kernel source.
#include "BuiltInKernelText.h"

#include "Context_OpenCl.h"
#include "Handle.h"
#include "ItemFactory_Default.h"
#include "ProgramSourceFile.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "Usage: " << argv[0] << " <output header> <array name>\n";
        return 2;
    }
    try {
        std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
        IxaIsp::collectBuiltInKernelText(*handle, IxaIsp::builtInBlocks(), IxaIsp::builtInChains());
        std::shared_ptr<IxaIsp::Context_OpenCl> context = handle->getContext<IxaIsp::Context_OpenCl>();
        if (context->isInitialized()) {
            std::cerr << argv[0] << ": collecting the kernel blocks opened the OpenCL context\n";
            return 1;
        }
        IxaIsp::writeProgramFile(argv[1], IxaIsp::programSourceHeader(context->getSources(), argv[2]), false);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
