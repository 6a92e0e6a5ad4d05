/*
 * Assembles the source text of a kernel and keeps the registry that maps a context type to a
 * generator maker. Variables are defined by name first; the statement methods then look them up,
 * append text to the body and mark them read or written. write() finally joins head text, kernel
 * signature, declarations of the marked variables and the body.
 */
#include "CodeGenerator.h"

#include "Exception.h"

#include <mutex>

namespace IxaIsp {

namespace {

// Process-wide table of code, not of objects: handles still share no state through it.
// Guarded by its mutex because handles may live on different threads.
struct Registry
{
    std::mutex mutex;
    std::map<std::string, CodeGenerator::Maker> makers;
};

Registry& registry()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static Registry instance;
    return instance;
}

const char* const Indent = "    ";

} // namespace

CodeGenerator::CodeGenerator() = default;
CodeGenerator::~CodeGenerator() = default;

std::shared_ptr<CodeGenerator> CodeGenerator::create(const std::string& contextType)
{
    Maker maker;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.makers.find(contextType);
        if (found == r.makers.end()) {
            throw Exceptions::NotSupported("Unsupported context");
        }
        // The maker is copied out and called after the lock is released, so a maker may use the
        // registry itself without deadlocking on the non-recursive mutex.
        maker = found->second;
    }
    return maker();
}

void CodeGenerator::registerGenerator(const std::string& contextType, Maker maker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A second registration for the same context type replaces the first.
    r.makers[contextType] = std::move(maker);
}

// Central lookup that turns an undefined name into an InternalError. It returns a modifiable
// Variable even though the method is const, which lets callers set the read and written flags.
CodeGenerator::Variable& CodeGenerator::variable(const std::string& name, const char* missing) const
{
    auto found = variables.find(name);
    if (found == variables.end()) {
        throw Exceptions::InternalError("%s", missing);
    }
    return *found->second;
}

void CodeGenerator::setName(const std::string& name)
{
    kernelName = name;
}

void CodeGenerator::writeComment(std::ostream& stream, const std::string& text)
{
    stream << "// " << text;
}

// Goes to the head, so the comment precedes the kernel even when added after body statements.
void CodeGenerator::addComment(const std::string& text)
{
    writeComment(head, text);
    head << '\n';
}

void CodeGenerator::addHeadText(const std::string& text)
{
    head << text << "\n\n";
}

bool CodeGenerator::hasVariable(const std::string& name) const
{
    return variables.count(name) != 0;
}

void CodeGenerator::defineVariable(int32_t type, const std::string& name, VariableAccess access)
{
    if (hasVariable(name)) {
        throw Exceptions::InternalError("Variable already defined");
    }
    auto made = std::make_shared<Variable>();
    made->type = type;
    made->access = access;
    made->name = name;
    variables.emplace(name, made);
}

void CodeGenerator::assign(const std::string& destination, const std::string& source)
{
    // Both names are resolved before any text is appended, so an undefined one leaves the body
    // unchanged.
    Variable& to = variable(destination);
    Variable& from = variable(source);
    body << to.name << " = " << from.name << ";\n";
    to.written = true;
    from.read = true;
}

void CodeGenerator::readImage(const std::string& value, const std::string& image)
{
    Variable& to = variable(value);
    const Variable& from = variable(image);
    readImageStatement(body, from.name, from.type, to.name);
    body << '\n';
    // Only the value is marked. Marking the image too would make write() declare it inside the
    // kernel body.
    to.written = true;
}

void CodeGenerator::readImageDim(const std::string& dimension, const std::string& image)
{
    Variable& to = variable(dimension);
    const Variable& from = variable(image);
    imageDimStatement(body, from.name, from.type, to.name);
    body << '\n';
    to.written = true;
}

void CodeGenerator::writeImage(const std::string& value, const std::string& image)
{
    Variable& from = variable(value);
    const Variable& to = variable(image);
    writeImageStatement(body, to.name, to.type, from.name);
    body << '\n';
    from.read = true;
}

// Opens a call that addCallArgument() and endCall() must complete in that order. With a flag name
// the call is wrapped in an if block, and enabledBlock tells endCall() to close it.
void CodeGenerator::beginCall(const std::string& function, const std::string& enabled)
{
    if (!enabled.empty()) {
        const Variable& flag = variable(enabled, "Enabled variable not defined");
        body << "if (" << flag.name << ") {\n" << Indent;
        enabledBlock = true;
    } else {
        enabledBlock = false;
    }
    body << function << "(";
    firstArgument = true;
}

void CodeGenerator::addCallArgument(const std::string& name)
{
    // Formed before the comma is written, so an undefined name leaves no stray separator. Passing
    // a variable here sets neither its read nor its written flag.
    const std::string text = declaration(variable(name), false, true);
    if (!firstArgument) {
        body << ", ";
    }
    body << text;
    firstArgument = false;
}

// Closes the call and, for a conditional one with both names given, adds a pass-through. With flag
// `on`, input `a` and output `b`, the disabled path becomes "else { b = a; }". The assignment also
// marks `a` read and `b` written, so write() declares both.
void CodeGenerator::endCall(const std::string& input, const std::string& output)
{
    const bool elseBranch = enabledBlock && !input.empty() && !output.empty();
    if (elseBranch) {
        // Both ends are looked up before anything is written.
        variable(input);
        variable(output);
    }
    body << ");";
    if (enabledBlock) {
        body << "\n}";
        if (elseBranch) {
            body << " else {\n" << Indent;
            assign(output, input);
            body << "}";
        }
    }
    enabledBlock = false;
    body << '\n';
}

bool CodeGenerator::isWritten(const std::string& name) const
{
    return variable(name).written;
}

bool CodeGenerator::isRead(const std::string& name) const
{
    return variable(name).read;
}

void CodeGenerator::addKernelArgument(const std::string& name)
{
    // Called for its check alone: an undefined name raises the InternalError before at() is
    // reached. The shared pointer is stored, so write() sees the variable's later state, and
    // arguments appear in the order they were added.
    variable(name);
    kernelArguments.push_back(variables.at(name));
}

void CodeGenerator::setPixelsPerItem(uint32_t count)
{
    if (count != 1 && count != 8) {
        throw Exceptions::NotSupported("Unsupported pixel count per work item");
    }
    pixelsPerItem = count;
}

void CodeGenerator::write(std::ostream& stream)
{
    // Everything is formed before the first character goes out, so a failing declaration leaves
    // the stream as it was.
    std::ostringstream text;
    text << head.str();
    writeKernelHead(text, kernelName);
    text << "(";
    for (size_t i = 0; i < kernelArguments.size(); ++i) {
        if (i != 0) {
            text << ", ";
        }
        text << declaration(*kernelArguments[i], true, false);
    }
    text << ")\n{\n";
    for (const auto& entry : variables) {
        // Variables that no statement marked are left out, including those used only as call
        // arguments or enable flags.
        if (entry.second->written || entry.second->read) {
            text << declaration(*entry.second, true, false) << ";\n";
        }
    }
    text << body.str() << "\n}\n";
    stream << text.str();
}

} // namespace IxaIsp
