/*
 * Covers the settings that accompany an image, one global pool and one pool per algorithm name,
 * and the ticket that joins an image and its settings under an id. The settings tests follow pools
 * through sharing, cloning and a JSON export and import. The ticket test separates copies, which
 * share image and settings, from clones, which duplicate them.
 */
#include "ImageSettings.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ItemFactory.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

using namespace IxaIsp;

namespace {
struct SettingsFixture : testing::Test
{
    std::shared_ptr<IxaIsp::Handle> library = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    IxaIsp::Handle& handle = *library;
    std::shared_ptr<ImageSettings> settings = handle.createImageSettings();
    // The settings hold no image format themselves, so an export is given one and an import hands
    // it back.
    Format format = Format::packed2d(64, 32, DataType::RGBA16_UNORM);

    // Exports with flags 0, the value that the round trip expects to read back.
    std::string exported(ImageSettings& s)
    {
        std::ostringstream out;
        s.exportJson(format, 0, out);
        return out.str();
    }
};
} // namespace

using ImageSettings_ = SettingsFixture;

TEST_F(ImageSettings_, EmptySettingsExportOnlyTheFormat)
{
    const auto document = nlohmann::json::parse(exported(*settings));
    ASSERT_TRUE(document.is_object());
    // Empty pools leave no member behind, so the format is all there is.
    EXPECT_EQ(document.size(), 1u);
    EXPECT_EQ(document["format"]["dataType"], "RGBA16_UNORM");
}

TEST_F(ImageSettings_, AlgorithmPoolsAreSharedNotCopied)
{
    auto pool = handle.createSettingsPool();
    settings->setAlgorithmSettings("Gamma", pool);
    EXPECT_EQ(settings->getAlgorithmSettings("Gamma"), pool);
    // The getter returns the stored pool itself, so a change made through it is visible in the
    // caller's pool.
    settings->getAlgorithmSettings("Gamma")->setBool("enabled", true);
    EXPECT_TRUE(pool->getBool("enabled"));
    EXPECT_TRUE(settings->hasAlgorithmSettings("Gamma"));
    // An unknown name throws; no pool is created for it and no null is returned.
    try {
        settings->getAlgorithmSettings("Absent");
        FAIL();
    } catch (const Exceptions::NotFound& e) {
        EXPECT_STREQ(e.what(), "Not found");
    }
}

TEST_F(ImageSettings_, ExportImportRoundTrip)
{
    settings->getGlobal()->setInt("frame", 12);
    auto gamma = handle.createSettingsPool();
    gamma->setFloat("gamma", 2.2f);
    gamma->setBool("enabled", true);
    const uint16_t lut[4] = {0, 1000, 40000, 65535};
    // The image carries flags 2 while the document is exported with flags 0, which shows that the
    // two are stored apart.
    gamma->setImage("lut",
                    handle.getContext<Context_Cpu>()->createImage(Format::packed1d(4, DataType::R16_UNORM), lut, 2));
    settings->setAlgorithmSettings("Gamma", gamma);
    auto objectsOnly = handle.createSettingsPool();
    // An object has no JSON form. A pool holding nothing else is left out of the export
    // altogether, as the count of 0 below shows.
    objectsOnly->setObject("o", std::make_shared<int>(1));
    settings->setAlgorithmSettings("Objects", objectsOnly);

    const std::string text = exported(*settings);
    EXPECT_EQ(nlohmann::json::parse(text)["algorithms"].count("Objects"), 0u);

    auto imported = handle.createImageSettings();
    std::istringstream in(text);
    Format format2;
    // Starts at 7 so that the 0 checked below must have been read from the document.
    uint32_t flags = 7;
    imported->importJson(in, format2, flags);
    EXPECT_EQ(format2, format);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(imported->getGlobal()->getInt("frame"), 12);
    auto back = imported->getAlgorithmSettings("Gamma");
    EXPECT_FLOAT_EQ(back->getFloat("gamma"), 2.2f);
    EXPECT_TRUE(back->getBool("enabled"));
    auto image = back->getImage("lut");
    EXPECT_EQ(image->getFormat(), Format::packed1d(4, DataType::R16_UNORM));
    EXPECT_EQ(image->getFlags(), 2u);
    uint16_t out[4];
    image->read(out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), std::vector<uint16_t>(lut, lut + 4));
    // Exporting the imported settings must give the same text, which catches losses that the
    // single checks above would miss.
    EXPECT_EQ(exported(*imported), text);
}

TEST_F(ImageSettings_, ImportWithoutGlobalGivesAnEmptyGlobalPool)
{
    // An import replaces the global pool rather than merging into it, so this entry must vanish
    // even though the document has no global part.
    settings->getGlobal()->setInt("old", 1);
    std::istringstream in(exported(*handle.createImageSettings()));
    Format f;
    uint32_t flags = 0;
    settings->importJson(in, f, flags);
    EXPECT_EQ(settings->getGlobal()->size(), 0u);
}

TEST_F(ImageSettings_, ImportRefusesBadDocuments)
{
    Format f;
    uint32_t flags = 0;
    // Algorithm B is bad here as well, but the empty format fails first, with a type error.
    std::istringstream notAnObject(R"({"algorithms": {"A": {"x": 1}, "B": 5}, "format": {}})");
    EXPECT_THROW(settings->importJson(notAnObject, f, flags), nlohmann::json::type_error);

    std::string text = exported(*settings);
    auto document = nlohmann::json::parse(text);
    // Each inner pair starts with a string, so the JSON library builds objects from the braces: A
    // holds x = 1 and B is the bare number 5.
    document["algorithms"] = {{"A", {{"x", 1}}}, {"B", 5}};
    std::istringstream badAlgorithm(document.dump());
    try {
        settings->importJson(badAlgorithm, f, flags);
        FAIL();
    } catch (const Exceptions::NotFound& e) {
        EXPECT_STREQ(e.what(), "Key not found: B");
    }
    // Import is not all or nothing: A was read before B failed, and it stays.
    EXPECT_EQ(settings->getAlgorithmSettings("A")->getInt("x"), 1);
    // The stream must hold exactly one JSON value; a second one is a parse error and is not
    // ignored.
    std::istringstream twoValues("{} {}");
    EXPECT_THROW(settings->importJson(twoValues, f, flags), nlohmann::json::parse_error);
}

TEST_F(ImageSettings_, CloneIsIndependent)
{
    auto pool = handle.createSettingsPool();
    pool->setInt("x", 1);
    settings->setAlgorithmSettings("A", pool);
    // Unlike setting a pool, cloning duplicates the algorithm pools and the global pool, so writes
    // to the copy do not reach the source.
    auto copy = settings->clone();
    copy->getAlgorithmSettings("A")->setInt("x", 2);
    copy->getGlobal()->setInt("g", 1);
    EXPECT_EQ(pool->getInt("x"), 1);
    EXPECT_FALSE(settings->getGlobal()->contains("g"));
}

TEST(Ticket, IdsCopiesAndClones)
{
    std::shared_ptr<IxaIsp::Handle> library = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    IxaIsp::Handle& handle = *library;
    auto first = handle.createTicket();
    auto second = handle.createTicket();
    // A new ticket has id 0 until one is assigned or set.
    EXPECT_EQ(first->getId(), 0u);
    EXPECT_EQ(first->getImage(), nullptr);
    EXPECT_EQ(first->getSettings(), nullptr);
    // Ids come from one sequence shared by the tickets, and assigning again takes the next number.
    // The checks are relative to the first id, so they do not depend on where the sequence starts.
    const uint64_t a = first->assignNewId();
    const uint64_t b = second->assignNewId();
    const uint64_t c = second->assignNewId();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(second->getId(), c);

    const uint8_t pixels[4] = {1, 2, 3, 4};
    first->setImage(
        handle.getContext<Context_Cpu>()->createImage(Format::packed2d(2, 2, DataType::R8_UNORM), pixels, 0));
    first->setSettings(handle.createImageSettings());
    first->setId(7);
    auto shared = first->copy(true, true);
    EXPECT_EQ(shared->getImage(), first->getImage());
    EXPECT_EQ(shared->getSettings(), first->getSettings());
    auto deep = first->clone(true, true);
    EXPECT_NE(deep->getImage(), first->getImage());
    EXPECT_NE(deep->getSettings(), first->getSettings());
    uint8_t out[4];
    deep->getImage()->read(out);
    EXPECT_EQ(out[3], 4);
    // The first argument governs the settings: false leaves them null, while the id 7 is still
    // carried over.
    auto bare = first->clone(false, true);
    EXPECT_EQ(bare->getId(), 7u);
    EXPECT_EQ(bare->getSettings(), nullptr);
    auto idOnly = first->copy(false, false);
    EXPECT_EQ(idOnly->getImage(), nullptr);
    EXPECT_EQ(idOnly->getId(), 7u);
}
