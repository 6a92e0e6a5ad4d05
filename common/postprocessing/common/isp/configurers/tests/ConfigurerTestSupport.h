#pragma once

#include "Algorithm.h"
#include "AlgorithmContainer.h"
#include "BuiltInKernelSource.h"
#include "Exception.h"
#include "FailsWith.h"
#include "Format.h"
#include "Handle.h"
#include "ImageSettings.h"
#include "ItemFactory_Default.h"
#include "KernelAlgorithm.h"
#include "KernelImpl.h"
#include "PipeConfigurer.h"
#include "PipeConfigurerBase.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// What the tests of the mode configurers share: the handle they build on, and the checks every
// mode's chain must pass (its map, its order and links, its kernels, its switches).
namespace ConfigurerTest {

// One default handle for the whole test program: its OpenCL context is never opened, so the
// configurers' kernels are generated and filed as sources, as when the built-in text was made.
inline IxaIsp::Handle& handle()
{
    static std::shared_ptr<IxaIsp::Handle> shared = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    return *shared;
}

// The handle's configurer of a mode, made once for the program.
inline std::shared_ptr<IxaIsp::PipeConfigurerBase> configurer(const std::string& name)
{
    static std::map<std::string, std::shared_ptr<IxaIsp::PipeConfigurerBase>> made;
    auto& entry = made[name];
    if (!entry) {
        entry = std::dynamic_pointer_cast<IxaIsp::PipeConfigurerBase>(handle().createPipeConfigurer(name));
    }
    return entry;
}

// A suite over a table of modes (each with a `name`), on the configurer the handle made of each.
template <class Mode>
class ModeTest : public ::testing::TestWithParam<Mode>
{
protected:
    std::shared_ptr<IxaIsp::PipeConfigurerBase> made() const { return configurer(this->GetParam().name); }
};

struct Stage
{
    std::string instanceName;
    std::string typeName;
};

// One connection of a container; empty pins stand for a stage-level connection, whose pins are
// the algorithms' own.
struct Link
{
    std::string from;
    std::string to;
    std::string outputPin{};
    std::string inputPin{};
};

// Every connection a container holds, from each of the given sources. A pipe's link to its sink
// names no algorithm: the lookup fails after the pins are written, and the sink is named here.
inline std::vector<Link> linksOf(IxaIsp::AlgorithmContainer& container, const std::vector<std::string>& sources,
                                 const std::string& sink = "")
{
    std::vector<Link> links;
    for (const std::string& from : sources) {
        for (uint32_t i = 0; i < container.getConnectionCount(from); ++i) {
            Link link{from, ""};
            try {
                const std::shared_ptr<IxaIsp::Algorithm> to =
                    container.getConnection(from, i, link.outputPin, link.inputPin);
                link.to = to ? to->getInstanceName() : "(none)";
            } catch (const IxaIsp::Exceptions::NotFound&) {
                link.to = sink.empty() ? "(not an algorithm)" : sink;
            }
            links.push_back(link);
        }
    }
    return links;
}

// A configurer as its factory makes it: named, with neither a pipe nor algorithms yet.
inline void expectUnbuilt(const std::shared_ptr<IxaIsp::PipeConfigurer>& fresh, const std::string& name)
{
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getName(), name);
    EXPECT_FALSE(fresh->getPipe());
    EXPECT_TRUE(fresh->getAlgorithms()->empty());
}

// Without a handle a configurer cannot build its pipe.
inline void expectNoPipeWithoutAHandle(IxaIsp::PipeConfigurerBase& orphan)
{
    orphan.setHandle(nullptr);
    EXPECT_TRUE(
        IxaIspTest::failsWith<IxaIsp::Exceptions::InvalidState>([&] { orphan.createPipe(); }, "Handle not set"));
}

// Instance name to type name of every algorithm in the configurer's map, each filed under its own
// instance name.
inline std::map<std::string, std::string> algorithmTypes(IxaIsp::PipeConfigurerBase& configurer)
{
    std::map<std::string, std::string> types;
    for (const auto& entry : *configurer.getAlgorithms()) {
        EXPECT_EQ(entry.second->getInstanceName(), entry.first);
        types[entry.first] = entry.second->getTypeName();
    }
    return types;
}

// The instance names of the configurer's map, in its order.
inline std::vector<std::string> algorithmNames(IxaIsp::PipeConfigurerBase& configurer)
{
    std::vector<std::string> names;
    for (const auto& entry : *configurer.getAlgorithms()) {
        names.push_back(entry.first);
    }
    return names;
}

// A container's algorithms by instance name, in the order they were added.
inline std::vector<std::string> instanceOrder(IxaIsp::AlgorithmContainer& container)
{
    std::vector<std::string> order;
    for (const auto& entry : *container.getAlgorithms()) {
        order.push_back(entry.second);
    }
    return order;
}

inline void expectOneSourceAndOneSink(IxaIsp::PipeConfigurerBase& configurer)
{
    EXPECT_EQ(configurer.getSources()->size(), 1u);
    EXPECT_EQ(configurer.getSources()->count("Input"), 1u);
    EXPECT_EQ(configurer.getSinks()->size(), 1u);
    EXPECT_EQ(configurer.getSinks()->count("Output"), 1u);
}

// The stage runs the kernel named after it, generated here, and that kernel is one block of the
// built-in source byte for byte.
inline void expectBuiltInBlock(IxaIsp::PipeConfigurerBase& configurer, const std::string& name)
{
    static const std::string text(IxaIsp::builtInKernelSource().text);
    auto stage = std::dynamic_pointer_cast<IxaIsp::KernelAlgorithm>(configurer.getAlgorithms()->at(name));
    ASSERT_TRUE(stage) << name;
    ASSERT_EQ(stage->getKernel()->getName(true), name);
    const std::string generated = stage->getKernel()->getSource("OpenCl");
    ASSERT_FALSE(generated.empty()) << name;
    // Blocks stand apart by an empty line: a block is preceded by two line feeds and followed by one.
    const size_t at = text.find("\n\n" + generated + "\n");
    ASSERT_NE(at, std::string::npos) << generated.substr(0, 400);
    EXPECT_EQ(text.find("\n\n" + generated + "\n", at + 1), std::string::npos) << name;
}

// Each of the named instances starts as `switchable` says, on where it is not listed; an unlisted
// one cannot be switched off.
inline void expectDefaultSwitches(IxaIsp::PipeConfigurerBase& configurer,
                                  const std::shared_ptr<IxaIsp::ImageSettings>& settings,
                                  const std::vector<std::string>& names, const std::map<std::string, bool>& switchable)
{
    for (const std::string& name : names) {
        const auto found = switchable.find(name);
        EXPECT_EQ(configurer.isAlgorithmEnabled(settings, name), found == switchable.end() || found->second) << name;
        if (found == switchable.end()) {
            EXPECT_TRUE(IxaIspTest::failsWith<IxaIsp::Exceptions::NotSupported>(
                [&] { configurer.setAlgorithmEnabled(settings, name, false); },
                "Algorithm " + name + " cannot be disabled"))
                << name;
        }
    }
}

// Each switch turns for this frame only, both ways.
inline void expectSwitchesTurnForOneFrame(IxaIsp::PipeConfigurerBase& configurer,
                                          const std::shared_ptr<IxaIsp::ImageSettings>& settings,
                                          const std::map<std::string, bool>& switchable)
{
    for (const auto& entry : switchable) {
        configurer.setAlgorithmEnabled(settings, entry.first, !entry.second);
        EXPECT_EQ(configurer.isAlgorithmEnabled(settings, entry.first), !entry.second) << entry.first;
        EXPECT_EQ(configurer.isAlgorithmEnabled(configurer.createTicket(nullptr)->getSettings(), entry.first),
                  entry.second)
            << entry.first;
    }
}

inline std::string exported(IxaIsp::ImageSettings& settings)
{
    std::ostringstream json;
    settings.exportJson(IxaIsp::Format(), 0, json);
    return json.str();
}

// A mode without a rule of its own hands the ticket's settings on as they were: the same object,
// every value kept.
inline void expectAdjustLeavesTheTicket(IxaIsp::PipeConfigurerBase& configurer,
                                        const std::shared_ptr<IxaIsp::Ticket>& ticket)
{
    const std::shared_ptr<IxaIsp::ImageSettings> settings = ticket->getSettings();
    const std::string before = exported(*settings);
    configurer.adjustSettings(ticket);
    EXPECT_EQ(ticket->getSettings(), settings);
    EXPECT_EQ(exported(*ticket->getSettings()), before);
}

} // namespace ConfigurerTest
