/*
 * Joins the functions of several kernel algorithms into one builder and wires outputs to inputs,
 * so that the chain runs as a single kernel. Members are added first, and declareFunctions then
 * collects their functions, makes argument names unique and connects them. initialize derives the
 * pins from the arguments left on the built kernel. After that, configure passes formats from
 * member to member and bindArguments lets each member set its own arguments. The members vector
 * keeps the chain order that configure relies on, while membersByName serves the connection lookup
 * and the enabled test.
 */
#include "Algorithm_CombinedAlgorithm.h"

#include "Exception.h"

#include <set>

namespace IxaIsp {

namespace {

std::shared_ptr<KernelAlgorithm> asKernelAlgorithm(const std::shared_ptr<Algorithm>& algorithm)
{
    // A null pointer fails the cast as well, so it ends in the same NotSupported.
    auto member = std::dynamic_pointer_cast<KernelAlgorithm>(algorithm);
    if (!member) {
        throw Exceptions::NotSupported("Can only combine kernel algorithms");
    }
    return member;
}

} // namespace

Algorithm_CombinedAlgorithm::Algorithm_CombinedAlgorithm() = default;
Algorithm_CombinedAlgorithm::~Algorithm_CombinedAlgorithm() = default;

void Algorithm_CombinedAlgorithm::addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name)
{
    std::shared_ptr<KernelAlgorithm> member = asKernelAlgorithm(algorithm);
    // The position is the member count before this one is added, so the first member gets 0 and
    // the second 1. The cast above comes first so that an unsuitable algorithm is refused before
    // the chain changes.
    member->getKernelBuilder().setPosition(static_cast<uint32_t>(getAlgorithms()->size()));
    KernelAlgorithm::addAlgorithm(algorithm, name);
}

void Algorithm_CombinedAlgorithm::initialize()
{
    KernelAlgorithm::initialize();
    // This has to follow the base initialize, which provides the kernel whose arguments are read
    // here. Pins get the plain names, without the function prefix.
    for (const auto& entry : getKernel()->getArgs()) {
        const ParamBase& arg = *entry.second;
        if (arg.getKind() == ParamKind::InputPin) {
            addInputPin(arg.getName(false));
        } else if (arg.getKind() == ParamKind::OutputPin) {
            addOutputPin(arg.getName(false));
        }
    }
    initialised = true;
}

bool Algorithm_CombinedAlgorithm::isEnabled() const
{
    if (!KernelAlgorithm::isEnabled()) {
        return false;
    }
    // One enabled member is enough to run the whole kernel. With no members the loop finds nothing
    // and the result is false, even if the own switch is on.
    for (const auto& entry : membersByName) {
        if (entry.second->isEnabled()) {
            return true;
        }
    }
    return false;
}

void Algorithm_CombinedAlgorithm::declareFunctions(KernelBuilder& builder)
{
    membersByName.clear();
    members.clear();
    // Arguments are told apart by their function's name, so a function met twice would merge its
    // two members' arguments into one.
    std::set<std::string> functionNames;
    // This pass finishes before any argument gets a prefix, so a duplicate is reported while the
    // members' argument names are still untouched.
    for (const auto& entry : *getAlgorithms()) {
        for (const auto& function : asKernelAlgorithm(entry.first)->getKernelBuilder().getFunctions()) {
            if (!functionNames.insert(function->getName(true)).second) {
                throw Exceptions::NotSupported("Function %s is used by more than one member",
                                               function->getName(true).c_str());
            }
        }
    }
    for (const auto& entry : *getAlgorithms()) {
        std::shared_ptr<KernelAlgorithm> member = asKernelAlgorithm(entry.first);
        membersByName[entry.second] = member;
        members.push_back(member);
        const auto& functions = member->getKernelBuilder().getFunctions();
        for (const auto& function : functions) {
            // Two functions may both have an argument called "gamma"; with the function name and
            // an underscore in front, each has its own full name in the fused kernel.
            const std::string prefix = function->getName(true) + "_";
            for (const auto& arg : function->getArgs()) {
                arg.second->addPrefix(prefix);
                // The form a derived pin was made from may be declared in its place (a dimension
                // pin's value), so it carries the same prefix.
                if (arg.second->hasLinkedParam()) {
                    arg.second->getLinkedParam()->addPrefix(prefix);
                }
            }
        }
        builder.addFunctions(functions);
    }
    // Connecting needs a loop of its own after the one above: it uses full names on both ends, and
    // a target's arguments must already carry their prefix.
    for (const auto& entry : membersByName) {
        const uint32_t links = getConnectionCount(entry.first);
        for (const auto& function : entry.second->getKernelBuilder().getFunctions()) {
            for (const auto& arg : function->getArgs()) {
                if (arg.second->getKind() != ParamKind::OutputPin) {
                    continue;
                }
                for (uint32_t i = 0; i < links; ++i) {
                    std::string outputPin;
                    std::string inputPin;
                    std::shared_ptr<Algorithm> target = getConnection(entry.first, i, outputPin, inputPin);
                    // Links are stored per member, not per argument, so those that start at
                    // another output pin are passed over. One output may feed several inputs.
                    if (outputPin != arg.second->getName(false)) {
                        continue;
                    }
                    std::shared_ptr<ParamBase> input =
                        findParam(*asKernelAlgorithm(target), ParamKind::InputPin, inputPin);
                    builder.connect(arg.second->getName(true), input->getName(true));
                }
            }
        }
    }
}

void Algorithm_CombinedAlgorithm::bindArguments()
{
    // Until initialize has completed, the members' arguments are left alone.
    if (!initialised) {
        return;
    }
    for (const auto& member : members) {
        member->bindArguments();
    }
}

void Algorithm_CombinedAlgorithm::configure(FormatContainer& formats)
{
    presentPlanarInput(formats);
    // The chain works on a copy, so the caller's input formats are still there when the result is
    // put together at the end.
    FormatContainer chain = formats;
    for (size_t i = 0; i < members.size(); ++i) {
        KernelAlgorithm& member = *members[i];
        member.configure(chain);
        if (i + 1 == members.size()) {
            break;
        }
        const KernelAlgorithm& next = *members[i + 1];
        // Pins of neighbouring members are paired by index, so both sides need the same number.
        if (next.getInputPinCount() != member.getOutputPinCount()) {
            throw Exceptions::InternalError("Number of output and input pins do not match");
        }
        // The outputs become the next member's inputs, renamed where the pins are named apart.
        std::map<std::string, Format> carried = chain.getOutputFormats();
        // Renames are collected apart so that crossed names survive. If outputs A, B feed inputs
        // B, A, writing A's format straight to B would overwrite B's format before it was moved.
        std::map<std::string, Format> renamed;
        for (uint32_t pin = 0; pin < member.getOutputPinCount(); ++pin) {
            const std::string from = member.getOutputPinName(pin);
            const std::string to = next.getInputPinName(pin);
            auto found = carried.find(from);
            if (from != to && found != carried.end()) {
                renamed[to] = found->second;
                carried.erase(found);
            }
        }
        for (const auto& entry : renamed) {
            carried[entry.first] = entry.second;
        }
        // Each carried format is entered as input and as output, so a name the next member does
        // not set itself keeps its format further down the chain.
        FormatContainer step;
        step.setImageSettings(chain.getImageSettings());
        for (const auto& entry : carried) {
            step.setInputFormat(entry.first, entry.second);
            step.setOutputFormat(entry.first, entry.second);
        }
        chain = step;
    }
    // The caller gets its own inputs back with the outputs of the last member; formats that were
    // only inputs between members are dropped.
    FormatContainer result;
    result.setImageSettings(formats.getImageSettings());
    for (const auto& entry : formats.getInputFormats()) {
        result.setInputFormat(entry.first, entry.second);
    }
    for (const auto& entry : chain.getOutputFormats()) {
        result.setOutputFormat(entry.first, entry.second);
    }
    formats = result;
}

std::shared_ptr<ParamBase> Algorithm_CombinedAlgorithm::findParam(KernelAlgorithm& member, int32_t kind,
                                                                  const std::string& name) const
{
    for (const auto& function : member.getKernelBuilder().getFunctions()) {
        for (const auto& arg : function->getArgs()) {
            // Comparing plain names keeps the lookup working after declareFunctions has added the
            // prefixes.
            if (arg.second->getKind() == kind && arg.second->getName(false) == name) {
                return arg.second;
            }
        }
    }
    throw Exceptions::NotFound("Param not found");
}

} // namespace IxaIsp
