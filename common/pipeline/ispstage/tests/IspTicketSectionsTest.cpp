#include "IspTicketSections.h"
#include "ChromaNoiseFilterTicketSection.h"
#include "ColorMatrixTicketSection.h"
#include "DemosaicTicketSection.h"
#include "GainMapTicketSection.h"
#include "GammaTicketSection.h"
#include "HueSaturationValueTicketSection.h"
#include "LevelsTicketSection.h"
#include "SharpenTicketSection.h"
#include "SolidColorTicketSection.h"
#include "SpatialNoiseFilterTicketSection.h"
#include "TemporalDenoiserTicketSection.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SectionCase
{
    std::string name;
    std::function<std::shared_ptr<TicketSectionBase>()> make;
};

TEST(IspTicketSections, EachIsNamedAfterItsClassAndReplacesOneOfItsKind)
{
    const std::vector<SectionCase> cases = {
        {"ChromaNoiseFilterTicketSection", [] { return std::make_shared<ChromaNoiseFilterTicketSection>(); }},
        {"DemosaicTicketSection", [] { return std::make_shared<DemosaicTicketSection>(); }},
        {"GainMapTicketSection", [] { return std::make_shared<GainMapTicketSection>(); }},
        {"GammaTicketSection", [] { return std::make_shared<GammaTicketSection>(); }},
        {"HueSaturationValueTicketSection", [] { return std::make_shared<HueSaturationValueTicketSection>(); }},
        {"LevelsTicketSection", [] { return std::make_shared<LevelsTicketSection>(); }},
        {"SharpenTicketSection", [] { return std::make_shared<SharpenTicketSection>(); }},
        {"SolidColorTicketSection", [] { return std::make_shared<SolidColorTicketSection>(); }},
        {"SpatialNoiseFilterTicketSection", [] { return std::make_shared<SpatialNoiseFilterTicketSection>(); }},
        {"TemporalDenoiserTicketSection", [] { return std::make_shared<TemporalDenoiserTicketSection>(); }},
        {"ColorMatrixTicketSection", [] { return std::make_shared<ColorMatrixTicketSection>(); }},
    };
    Ticket ticket;
    for (const SectionCase& c : cases) {
        const std::shared_ptr<TicketSectionBase> first = c.make();
        EXPECT_EQ(first->name(), c.name);
        const std::shared_ptr<TicketSectionBase> copy = first->clone();
        EXPECT_EQ(copy->name(), c.name);
        EXPECT_NE(copy.get(), first.get());
        ticket.addSection(first);
        ticket.addSection(copy);
        EXPECT_EQ(ticket.sections.at(c.name), copy) << c.name;
    }
    EXPECT_EQ(ticket.sections.size(), cases.size());
}

TEST(IspTicketSections, DefaultsAreTheDocumentedOnes)
{
    const ChromaNoiseFilterTicketSection chroma;
    EXPECT_EQ(chroma.strength, 40.0f);
    EXPECT_EQ(chroma.radius, 1);
    const DemosaicTicketSection demosaic;
    EXPECT_EQ(demosaic.chromaLowPassStrength, 100.0f);
    EXPECT_EQ(demosaic.lumaLowPassStrength, 80.0f);
    const GainMapTicketSection gainMap;
    EXPECT_EQ(gainMap.colorShadingShare, 100.0f);
    EXPECT_EQ(gainMap.centerShiftStrength, 100.0f);
    EXPECT_EQ(gainMap.horizontalRamp + gainMap.verticalRamp + gainMap.offsetX + gainMap.offsetY, 0.0f);
    const GammaTicketSection gamma;
    EXPECT_EQ(gamma.inverseStandard, 2);
    EXPECT_EQ(gamma.standard, 2);
    EXPECT_EQ(gamma.inverseRange, 0);
    EXPECT_EQ(gamma.range, 0);
    EXPECT_EQ(gamma.sensorLevels[7].gamma[2], 1.0f);
    const LevelsTicketSection levels;
    EXPECT_EQ(levels.spatialBlackLevelSelector, 2.0f);
    EXPECT_EQ(levels.whiteMargin, 100);
    const SharpenTicketSection sharpen;
    EXPECT_EQ(sharpen.amount, 25.0f);
    EXPECT_EQ(sharpen.radius, 2.0f);
    EXPECT_EQ(sharpen.suppression, 15.0f);
    EXPECT_EQ(SpatialNoiseFilterTicketSection().strength, 20.0f);
    const TemporalDenoiserTicketSection temporal;
    EXPECT_EQ(temporal.strength, 40.0f);
    EXPECT_EQ(temporal.sigmaScale, 0.25f);
    EXPECT_EQ(temporal.frameCount, 10);
    const HueSaturationValueTicketSection hsv;
    EXPECT_EQ(hsv.value, 1.0f);
    const ColorMatrixTicketSection colour;
    EXPECT_EQ(colour.colorTemperature, -1);
    EXPECT_TRUE(colour.customIlluminantPath.isEmpty());
    EXPECT_EQ(colour.recoveryValue, 0.0f);
}

TEST(IspTicketSections, GammaCloneCopiesTheCommonAndAllEightSensorLevels)
{
    GammaTicketSection section;
    section.standard = 1;
    section.levels.black = {0.25f, 0.5f, 0.75f};
    for (int s = 0; s < GammaTicketSection::sensorCount; ++s) {
        section.sensorLevels[size_t(s)].gamma[1] = 1.0f + s;
        section.sensorLevels[size_t(s)].white[2] = -0.125f * s;
    }
    const auto clone = std::dynamic_pointer_cast<GammaTicketSection>(section.clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->standard, 1);
    EXPECT_EQ(clone->levels.black, section.levels.black);
    for (int s = 0; s < GammaTicketSection::sensorCount; ++s) {
        EXPECT_EQ(clone->sensorLevels[size_t(s)].gamma, section.sensorLevels[size_t(s)].gamma) << s;
        EXPECT_EQ(clone->sensorLevels[size_t(s)].white, section.sensorLevels[size_t(s)].white) << s;
    }
}

TEST(IspTicketSections, DefaultingLookupNeverAttachesAndOptionalLookupIsEmpty)
{
    Ticket ticket;
    const auto defaulted = sectionOrDefault<SharpenTicketSection>(ticket);
    ASSERT_TRUE(defaulted);
    EXPECT_EQ(defaulted->amount, 25.0f);
    EXPECT_FALSE(ticket.has<SharpenTicketSection>());
    EXPECT_FALSE(optionalSection<SharpenTicketSection>(ticket));

    auto attached = std::make_shared<SharpenTicketSection>();
    attached->amount = 3.0f;
    ticket.addSection(attached);
    EXPECT_EQ(sectionOrDefault<SharpenTicketSection>(ticket), attached);
    EXPECT_EQ(optionalSection<SharpenTicketSection>(ticket), attached);
    // Copies of the ticket share the section.
    const Ticket copy = ticket;
    EXPECT_EQ(sectionOrDefault<SharpenTicketSection>(copy)->amount, 3.0f);
}

} // namespace
