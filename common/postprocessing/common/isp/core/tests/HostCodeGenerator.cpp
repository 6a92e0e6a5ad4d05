/*
 * Writes the image statements of a generated kernel as plain text for an interpreter instead of
 * OpenCL image calls. The three image methods check the image type first and then stream one
 * statement; everything else is inherited from the OpenCL generator.
 */
#include "HostCodeGenerator.h"

#include "Exception.h"
#include "ParamTypes.h"

using namespace IxaIsp;

namespace IxaIspTest {

namespace {

// Called before anything is streamed, so a refused type leaves the output untouched. The message
// is passed through "%s" so that a percent sign in it is not taken as a conversion.
void requireImage2d(int32_t type, const char* message)
{
    if (type != ParamType::Image2d) {
        throw Exceptions::NotSupported("%s", message);
    }
}

} // namespace

void HostCodeGenerator::writeKernelHead(std::ostream& stream, const std::string& name)
{
    stream << "kernel " << name;
}

void HostCodeGenerator::writeImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                            const std::string& value)
{
    requireImage2d(imageType, "Can only write to 2D images");
    stream << "write(" << image << ", " << value << ");";
}

void HostCodeGenerator::readImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                           const std::string& value)
{
    requireImage2d(imageType, "Can only read from 2D images");
    stream << value << " = read(" << image << ");";
}

void HostCodeGenerator::imageDimStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                          const std::string& dimension)
{
    requireImage2d(imageType, "Can only read dimensions from 2D images");
    stream << dimension << " = dim(" << image << ");";
}

} // namespace IxaIspTest
