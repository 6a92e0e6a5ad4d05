#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace IxaIsp {

// Assembles the text of one per-pixel kernel statement by statement, for one language. It keeps
// track of which variables were assigned or read, so that it declares exactly those as locals,
// and keeps the kernel arguments in the order given. A generator serves one kernel and is then
// dropped; it belongs to one builder call on one thread and has no lock.
class CodeGenerator
{
public:
    enum VariableAccess : int32_t
    {
        None = 0,
        ReadOnly = 1,
        WriteOnly = 2,
        Reference = 3
    };

    struct Variable
    {
        int32_t type = 0;
        VariableAccess access = None;
        std::string name;
        bool written = false;
        bool read = false;
    };

    using Maker = std::function<std::shared_ptr<CodeGenerator>()>;

    CodeGenerator();
    virtual ~CodeGenerator();

    virtual void setName(const std::string& name);
    virtual void writeComment(std::ostream& stream, const std::string& text);
    virtual void addComment(const std::string& text);
    virtual void addHeadText(const std::string& text);
    virtual bool hasVariable(const std::string& name) const;
    virtual void defineVariable(int32_t type, const std::string& name, VariableAccess access);
    virtual void assign(const std::string& destination, const std::string& source);
    virtual void readImage(const std::string& value, const std::string& image);
    virtual void readImageDim(const std::string& dimension, const std::string& image);
    virtual void writeImage(const std::string& value, const std::string& image);
    virtual void beginCall(const std::string& function, const std::string& enabled);
    virtual void addCallArgument(const std::string& name);
    virtual void endCall(const std::string& input, const std::string& output);
    virtual bool isWritten(const std::string& name) const;
    virtual bool isRead(const std::string& name) const;
    virtual void addKernelArgument(const std::string& name);
    virtual void write(std::ostream& stream);
    // 1 (the default) or 8: each work item then reads, works through and writes that many pixels
    // of a row, its first at x = its id times the count; NotSupported for other counts.
    virtual void setPixelsPerItem(uint32_t count);
    uint32_t getPixelsPerItem() const { return pixelsPerItem; }

    // The language's own forms. Each checks before it writes, so a failing statement adds no text.
    virtual void writeKernelHead(std::ostream& stream, const std::string& name) = 0;
    virtual void writeImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                     const std::string& value) = 0;
    virtual void readImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                    const std::string& value) = 0;
    virtual void imageDimStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                   const std::string& dimension) = 0;
    virtual std::string declaration(const Variable& variable, bool withType, bool withReferenceMark) = 0;
    virtual std::string typeName(int32_t type, VariableAccess access) = 0;

    // The generator of a context type; NotSupported "Unsupported context" for a type no back end
    // has registered.
    static std::shared_ptr<CodeGenerator> create(const std::string& contextType);
    // Registering a type again replaces the earlier maker, so registration may run once per handle.
    static void registerGenerator(const std::string& contextType, Maker maker);

protected:
    Variable& variable(const std::string& name, const char* missing = "Variable not defined") const;

private:
    std::string kernelName;
    std::ostringstream head;
    std::ostringstream body;
    // Ordered by byte-wise comparison of the names, which is the order of the locals.
    std::map<std::string, std::shared_ptr<Variable>> variables;
    std::vector<std::shared_ptr<Variable>> kernelArguments;
    bool firstArgument = false;
    bool enabledBlock = false;
    uint32_t pixelsPerItem = 1;
};

} // namespace IxaIsp
