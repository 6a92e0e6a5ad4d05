/*
 * Checks the settings pool: typed values under flat keys, stored as a JSON document, next to raw
 * pointers, shared objects, images and formats. Most tests set entries and read them back with or
 * without a default; where the stored form matters, they look at the saved text. A read that does
 * not fit the stored kind returns the default if one is given and throws otherwise. Copying
 * differs by kind, and several tests pin down what is copied and what is shared.
 */
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ItemFactory.h"
#include "SettingsPoolImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace IxaIsp;

namespace {

struct PoolFixture : testing::Test
{
    std::shared_ptr<IxaIsp::Handle> library = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    // Refers to *library and so has to be declared after it, as does pool, which is made through
    // it.
    IxaIsp::Handle& handle = *library;
    std::shared_ptr<SettingsPool> pool = handle.createSettingsPool();

    std::string saved(SettingsPool& p)
    {
        std::ostringstream out;
        p.save(out);
        return out.str();
    }
    // Takes the pool through its saved text into a new pool, so the result holds only what the
    // document carries.
    std::shared_ptr<SettingsPool> reloaded(SettingsPool& p)
    {
        std::istringstream in(saved(p));
        auto copy = handle.createSettingsPool();
        copy->load(in);
        return copy;
    }
};

} // namespace

using SettingsPool_ = PoolFixture;

// An untouched pool is saved as JSON null, not as an empty object.
TEST_F(SettingsPool_, NewPoolIsEmptyAndSavesNull)
{
    EXPECT_EQ(pool->size(), 0u);
    EXPECT_FALSE(pool->contains("a"));
    EXPECT_EQ(saved(*pool), "null\n");
}

// An integer may be read as a float, but not the reverse: 1.0 is refused by getInt() although it
// is a whole number. Booleans and integers do not stand in for each other either.
TEST_F(SettingsPool_, TypedReadsFollowTheJsonType)
{
    pool->setInt("i", 7);
    pool->setFloat("f", 1.0f);
    pool->setBool("b", true);
    pool->set("s", "text");
    EXPECT_EQ(pool->getFloat("i"), 7.0f);
    EXPECT_EQ(pool->getInt("f", 3), 3);
    try {
        pool->getInt("f");
        FAIL();
    } catch (const Exceptions::NotFound& e) {
        EXPECT_STREQ(e.what(), "Key not found: f");
    }
    EXPECT_EQ(pool->getString("s"), "text");
    EXPECT_TRUE(pool->getBool("b"));
    EXPECT_FALSE(pool->getBool("i", false));
    EXPECT_EQ(pool->getString("b", "d"), "d");
    EXPECT_EQ(pool->size(), 4u);
}

// JSON has no NaN, so the entry is saved as null. It still counts as present with a value, yet a
// float read falls back to the default.
TEST_F(SettingsPool_, NonFiniteFloatsAreStoredAsNull)
{
    pool->setFloat("nan", NAN);
    EXPECT_TRUE(pool->contains("nan"));
    EXPECT_TRUE(pool->hasValue("nan"));
    EXPECT_EQ(pool->getFloat("nan", 2.5f), 2.5f);
    EXPECT_NE(saved(*pool).find("\"nan\": null"), std::string::npos);
}

// Setting a key again with another kind replaces the old entry, so the integer is gone and the
// size stays 1. A null pointer is contained but has no value, and remove() tells whether there was
// something to remove.
TEST_F(SettingsPool_, EachKeyHoldsOneKindOfValue)
{
    int target = 0;
    pool->setInt("k", 1);
    pool->setPointer("k", &target);
    EXPECT_EQ(pool->getPointer("k"), &target);
    EXPECT_EQ(pool->getInt("k", -1), -1);
    EXPECT_EQ(pool->size(), 1u);
    pool->setPointer("null", nullptr);
    EXPECT_TRUE(pool->contains("null"));
    EXPECT_FALSE(pool->hasValue("null"));
    EXPECT_TRUE(pool->remove("k"));
    EXPECT_FALSE(pool->remove("k"));
    EXPECT_FALSE(pool->remove("absent"));
}

// Objects live apart from the plain values: size() leaves them out, clear() keeps them, and
// reading returns the same shared object.
TEST_F(SettingsPool_, ObjectsAreSharedKeptByClearAndNotCounted)
{
    auto object = std::make_shared<int>(5);
    pool->setObject("o", object);
    EXPECT_EQ(pool->size(), 0u);
    pool->setInt("i", 1);
    pool->clear();
    EXPECT_EQ(pool->getObject("o"), object);
    EXPECT_FALSE(pool->contains("i"));
}

// setPool() stores a copy, so changing the child to 2 afterwards still reads as 1. getPool()
// returns a view instead: what is written through it shows up in later views and in the saved
// text.
TEST_F(SettingsPool_, StoredPoolsAreCopiesAndViewsWriteThrough)
{
    auto child = handle.createSettingsPool();
    child->setInt("x", 1);
    pool->setPool("child", child);
    child->setInt("x", 2);
    EXPECT_EQ(pool->getPool("child")->getInt("x"), 1);

    auto view = pool->getPool("child");
    view->setInt("y", 3);
    view->setInt("x", 4);
    auto again = pool->getPool("child");
    EXPECT_EQ(again->getInt("y"), 3);
    EXPECT_EQ(again->getInt("x"), 4);
    EXPECT_NE(saved(*pool).find("\"y\": 3"), std::string::npos);

    pool->setPool("empty", handle.createSettingsPool());
    EXPECT_TRUE(pool->contains("empty"));
    // An empty pool is present under its key but cannot be opened as a view.
    EXPECT_THROW(pool->getPool("empty"), Exceptions::NotFound);
}

// A format entry is a recipe, not an image: each read makes another image of that format, and
// hasValue() is false. A default-constructed format cannot give one, so the fallback is returned.
TEST_F(SettingsPool_, FormatEntriesMakeNewImagesOnEveryRead)
{
    const Format f = Format::packed2d(4, 4, DataType::R8_UNORM);
    pool->setFormat("lut", f);
    EXPECT_FALSE(pool->hasValue("lut"));
    auto first = pool->getImage("lut");
    auto second = pool->getImage("lut");
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getFormat(), f);
    pool->setFormat("bad", Format());
    auto fallback = handle.createImage(false);
    EXPECT_EQ(pool->getImage("bad", fallback), fallback);
}

// Dots and slashes are ordinary characters in a key and do not lead into nested pools.
TEST_F(SettingsPool_, KeysAreFlatNames)
{
    pool->setInt("a.b/c", 1);
    EXPECT_TRUE(pool->contains("a.b/c"));
    EXPECT_FALSE(pool->contains("a"));
    EXPECT_NE(saved(*pool).find("\"a.b/c\": 1"), std::string::npos);
}

TEST_F(SettingsPool_, SaveAndLoadRoundTripPlainValuesAndImages)
{
    pool->setInt("int", -12);
    pool->setFloat("float", 0.25f);
    pool->setFloat("two", 2.0f);
    pool->setString("string", "a \"quoted\" text");
    pool->setBool("bool", false);
    auto nested = handle.createSettingsPool();
    nested->setInt("inner", 9);
    pool->setPool("nested", nested);
    const uint8_t pixels[4] = {1, 2, 3, 250};
    // The last argument, 4, is the image's flags and not its size in bytes, although the two are
    // equal here; getFlags() is checked after loading.
    pool->setImage(
        "image", handle.getContext<Context_Cpu>()->createImage(Format::packed2d(2, 2, DataType::R8_UNORM), pixels, 4));
    pool->setFormat("format", Format::packed2d(8, 8, DataType::R8_UNORM));

    auto back = reloaded(*pool);
    EXPECT_EQ(back->getInt("int"), -12);
    EXPECT_EQ(back->getFloat("float"), 0.25f);
    EXPECT_EQ(back->getFloat("two"), 2.0f);
    EXPECT_EQ(back->getString("string"), "a \"quoted\" text");
    EXPECT_FALSE(back->getBool("bool"));
    EXPECT_EQ(back->getPool("nested")->getInt("inner"), 9);
    auto image = back->getImage("image");
    EXPECT_EQ(image->getFormat(), Format::packed2d(2, 2, DataType::R8_UNORM));
    EXPECT_EQ(image->getFlags(), 4u);
    uint8_t out[4];
    image->read(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(pixels, pixels + 4));
    // A format entry comes back as a nested object, not as a format entry.
    EXPECT_NE(back->getPool("format", nullptr), nullptr);
    EXPECT_FALSE(back->hasValue("format") && back->getImage("format", nullptr) != nullptr);
    // A saved document loads back to the same text.
    EXPECT_EQ(saved(*back), saved(*pool));
}

// The stream must hold exactly one document. The first object is valid by itself, yet none of it
// may reach the pool when parsing fails.
TEST_F(SettingsPool_, LoadRejectsTrailingValuesAndKeepsThePool)
{
    pool->setInt("kept", 1);
    std::istringstream in("{\"a\": 1} {\"b\": 2}");
    try {
        pool->load(in);
        FAIL();
    } catch (const nlohmann::json::parse_error& e) {
        EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos);
    }
    EXPECT_EQ(pool->getInt("kept"), 1);
    EXPECT_FALSE(pool->contains("a"));
}

// Loading accepts an array, and size() then counts its elements. The mismatch shows only when a
// key is written, as an exception of the JSON library and not one of the Exceptions types.
TEST_F(SettingsPool_, WritingIntoANonObjectDocumentIsATypeError)
{
    std::istringstream in("[1, 2]");
    pool->load(in);
    EXPECT_EQ(pool->size(), 2u);
    EXPECT_THROW(pool->setInt("k", 1), nlohmann::json::type_error);
}

// A clone copies values and images but shares raw pointers and objects, so a pointer's target has
// to outlive both pools.
TEST_F(SettingsPool_, CloneIsIndependentButSharesObjectsAndPointers)
{
    int target = 0;
    auto object = std::make_shared<int>(1);
    const uint8_t pixels[4] = {9, 9, 9, 9};
    pool->setInt("i", 1);
    pool->setPointer("p", &target);
    pool->setObject("o", object);
    auto image = handle.getContext<Context_Cpu>()->createImage(Format::packed2d(2, 2, DataType::R8_UNORM), pixels, 0);
    pool->setImage("img", image);
    auto copy = pool->clone();
    copy->setInt("i", 2);
    EXPECT_EQ(pool->getInt("i"), 1);
    EXPECT_EQ(copy->getPointer("p"), &target);
    EXPECT_EQ(copy->getObject("o"), object);
    auto copiedImage = copy->getImage("img");
    EXPECT_NE(copiedImage, image);
    // Clearing the copied image must leave the original's pixels at 9, which shows that the two do
    // not share memory.
    copiedImage->clear();
    uint8_t out[4];
    image->read(out);
    EXPECT_EQ(out[0], 9);
}
