#pragma once

#include "CodeGenerator.h"

namespace IxaIsp {

// The OpenCL C forms of the generated statements: one work item per pixel of a 2-D launch, or per
// eight pixels of a row, images read and written with integer coordinates, or a planar 16-bit frame read from its
// buffer.
class CodeGenerator_OpenCl : public CodeGenerator
{
public:
    CodeGenerator_OpenCl();
    ~CodeGenerator_OpenCl() override;

    void writeComment(std::ostream& stream, const std::string& text) override;
    void writeKernelHead(std::ostream& stream, const std::string& name) override;
    void writeImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                             const std::string& value) override;
    void readImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                            const std::string& value) override;
    void imageDimStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                           const std::string& dimension) override;
    std::string declaration(const Variable& variable, bool withType, bool withReferenceMark) override;
    std::string typeName(int32_t type, VariableAccess access) override;

private:
    void writePrelude(std::ostream& stream);
    void readPlanarStatement(std::ostream& stream, const std::string& buffer, const std::string& value);

    bool preludeWritten = false;
    // A kernel whose first image access is a write gets no sampler; a read after it still needs one.
    bool samplerWritten = false;
};

} // namespace IxaIsp
