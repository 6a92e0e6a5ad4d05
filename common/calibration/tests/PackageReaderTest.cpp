/*
 * Exercises the path from a calibration package on disk or in memory to usable values: choosing a
 * package by its name, finding members by pattern, running Lua metadata, and decoding PFM images
 * and 3x3 matrices. CalibrationPackage builds the inputs, good and hostile, and CalibrationData
 * reads them back. Parameterized tables cover the file name rules and the PFM headers. The Lua
 * cases run a chunk first and then query its globals, so the state must outlive the table
 * references taken from it.
 */
#include "CalibrationData.h"
#include "CalibrationPackage.h"
#include "LuaTableRef.h"
#include "Matrix3.h"
#include "PfmImage.h"

#include <lua.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An empty but valid package, so that every listed name opens.
bool writeEmptyPackage(const QString& path)
{
    return CalibrationPackage().add("readme.txt", "x").write(path);
}

// One directory listing and the file that must win. The name becomes part of the test name, so it
// has to be unique and made of letters, digits or underscores.
struct ChoiceCase
{
    const char* name;
    std::vector<const char*> files;
    const char* expected; // null: no package
};

class PackageChoice : public testing::TestWithParam<ChoiceCase>
{
};

TEST_P(PackageChoice, PicksTheNewestOfTheHighestVersion)
{
    QTemporaryDir directory;
    for (const char* file : GetParam().files) {
        ASSERT_TRUE(writeEmptyPackage(directory.filePath(file)));
    }
    CalibrationData data;
    QString chosen;
    // The call reports the bare file name through its last argument, while path() gives the name
    // joined to the directory.
    const bool opened = data.open(directory.path(), "PC00000123", &chosen);
    if (!GetParam().expected) {
        EXPECT_FALSE(opened);
        return;
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(chosen, GetParam().expected);
    EXPECT_EQ(data.path(), directory.filePath(GetParam().expected));
    EXPECT_EQ(data.version(), versionFromName(GetParam().expected));
}

// Versions are tried from 7 down to 2, and the stamp decides only within one version: 0124abcd
// beats 0123abcd, but 7fffffff in version 5 loses to 00000001 in version 7. A stamp is eight
// lower-case hex digits below 80000000; anything else counts as 0 and loses to 00000001. Equal
// stamps go to the first name ignoring case, so "a" comes before "B" although plain byte order
// would put "B" first. The device must match whole: PC000001234 is not PC00000123.
INSTANTIATE_TEST_SUITE_P(
    Names, PackageChoice,
    testing::Values(
        ChoiceCase{"HigherVersionWinsOverLargerStamp",
                   {"dev_calib_x_v00000005_PC00000123_7fffffff.zip", "dev_calib_x_v00000007_PC00000123_00000001.zip"},
                   "dev_calib_x_v00000007_PC00000123_00000001.zip"},
        ChoiceCase{"LargerStampWins",
                   {"dev_calib_x_v00000007_PC00000123_0123abcd.zip", "dev_calib_y_v00000007_PC00000123_0124abcd.zip"},
                   "dev_calib_y_v00000007_PC00000123_0124abcd.zip"},
        ChoiceCase{"EqualStampsKeepTheFirstIgnoringCase",
                   {"dev_calib_B_v00000007_PC00000123_0123abcd.zip", "dev_calib_a_v00000007_PC00000123_0123abcd.zip"},
                   "dev_calib_a_v00000007_PC00000123_0123abcd.zip"},
        ChoiceCase{"UpperCaseStampCountsAsZero",
                   {"dev_calib_a_v00000007_PC00000123_0124ABCD.zip", "dev_calib_b_v00000007_PC00000123_00000001.zip"},
                   "dev_calib_b_v00000007_PC00000123_00000001.zip"},
        ChoiceCase{"StampFrom80000000CountsAsZero",
                   {"dev_calib_a_v00000007_PC00000123_90000000.zip", "dev_calib_b_v00000007_PC00000123_00000001.zip"},
                   "dev_calib_b_v00000007_PC00000123_00000001.zip"},
        ChoiceCase{"NameWithoutStampIsChosenOnlyFirstAmongZeros",
                   {"dev_calib_a_v00000007_PC00000123_release.zip", "dev_calib_b_v00000007_PC00000123_00000000.zip"},
                   "dev_calib_a_v00000007_PC00000123_release.zip"},
        ChoiceCase{"NameWithoutStampLosesToAnyStamp",
                   {"dev_calib_a_v00000007_PC00000123_release.zip", "dev_calib_b_v00000007_PC00000123_00000002.zip"},
                   "dev_calib_b_v00000007_PC00000123_00000002.zip"},
        ChoiceCase{"VersionTwoIsTheLastLookedFor",
                   {"dev_calib_x_v00000001_PC00000123_00000009.zip", "dev_calib_x_v00000002_PC00000123_00000001.zip"},
                   "dev_calib_x_v00000002_PC00000123_00000001.zip"},
        ChoiceCase{"OnlyVersionsSevenToTwo",
                   {"dev_calib_x_v00000008_PC00000123_00000009.zip", "dev_calib_x_v00000001_PC00000123_00000001.zip"},
                   nullptr},
        ChoiceCase{"OtherDevicesDoNotCount",
                   {"dev_calib_x_v00000007_PC000001234_00000001.zip", "dev_calib_x_v00000007_PC00000124_00000001.zip"},
                   nullptr}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The name fits every rule, so only the content can make the open fail.
TEST(PackageChoice, AFileThatIsNoZipDoesNotOpen)
{
    QTemporaryDir directory;
    QFile file(directory.filePath("dev_calib_x_v00000007_PC00000123_00000001.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a zip archive");
    file.close();
    CalibrationData data;
    EXPECT_FALSE(data.open(directory.path(), "PC00000123"));
    // The pattern "." matches any member name, so an empty result means that there is nothing to
    // read from.
    EXPECT_TRUE(data.readMember(".").isEmpty());
}

struct NameNumberCase
{
    const char* name;
    int32_t stamp;
    int32_t version;
};

TEST(PackageName, StampAndVersionReadBack)
{
    // The two numbers are read independently: a version of seven digits gives 0 while the stamp
    // 00000010 beside it still gives 16. With ".bak" after ".zip" both are 0, so the extension has
    // to end the name.
    const NameNumberCase cases[] = {
        {"dev_calib_x_v00000007_PC00000123_0123abcd.zip", 0x0123abcd, 7},
        {"dev_calib_x_v00000003_PC_7fffffff.zip", 0x7fffffff, 3},
        {"dev_calib_x_v00000007_PC_80000000.zip", 0, 7},
        {"dev_calib_x_v00000007_PC_0123ABCD.zip", 0, 7},
        {"dev_calib_x_v0000007_PC_00000010.zip", 16, 0},
        {"dev_calib_x_v00000004_PC_0123abcd.zip.bak", 0, 0},
    };
    for (const NameNumberCase& c : cases) {
        EXPECT_EQ(stampFromName(c.name), c.stamp) << c.name;
        EXPECT_EQ(versionFromName(c.name), c.version) << c.name;
    }
}

// Parsing the whole path could pick up version 9 and stamp 0x0fffffff from the folder; the file
// name alone gives 3 and 0xabcd.
TEST(PackageName, FolderNamedLikeAPackageDoesNotChangeTheNumbers)
{
    QTemporaryDir root;
    const QString folder = root.filePath("dev_calib_v00000009_x_0fffffff.zip");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("dev_calib_x_v00000003_PC_0000abcd.zip");
    ASSERT_TRUE(writeEmptyPackage(path));
    CalibrationData data;
    ASSERT_TRUE(data.openFile(path));
    EXPECT_EQ(data.version(), 3);
    EXPECT_EQ(data.stamp(), 0xabcd);
}

class PackageMembers : public testing::Test
{
protected:
    // Writes the package under a fixed name and opens it in the fixture's reader. It uses EXPECT
    // because the ASSERT macros return without a value and so don't compile in a function that
    // returns a reference.
    CalibrationData& open(const CalibrationPackage& package)
    {
        const QString path = directory.filePath("package.zip");
        EXPECT_TRUE(package.write(path));
        EXPECT_TRUE(data.openFile(path));
        return data;
    }

    // Declared before the reader, so it is destroyed after it: the reader is gone by the time the
    // directory is removed.
    QTemporaryDir directory;
    CalibrationData data;
};

TEST_F(PackageMembers, FirstMatchingMemberInArchiveOrderIsRead)
{
    CalibrationPackage package;
    package.addSensorMember(10, "meta.dat", "other = { cx = 1 }")
        .add("/meta.dat", "other = { sensor0 = 10 }")
        .addSensorMember(10, "fpn.pfm.bak", "backup")
        .addSensorMember(10, "fpn.pfm", "image")
        .addSensorMember(10, "fpnXpfm", "other")
        .add("meta.dat", "other = { sensor0 = 11 }");
    open(package);
    // The sensor's own meta.dat never matches the anchored top-level pattern; /meta.dat comes first.
    EXPECT_EQ(data.sensorId(0), 10);
    // Just one top-level meta.dat is used: the chosen one names no sensor1, and the later one,
    // with sensor0 = 11, is not merged in.
    EXPECT_EQ(data.sensorId(1), 0);
    // Member names are regular expressions with an open end, so "fpn.pfm" already matches
    // fpn.pfm.bak, which stands earlier in the archive. The "$" in the next call excludes the
    // backup.
    EXPECT_EQ(data.readSensorMember(0, "fpn.pfm"), "backup");
    EXPECT_EQ(data.readSensorMember(0, "fpn.pfm$"), "image");
    // Asks for one more character that is not a dot. The backup has a dot there and the other
    // names end, so nothing matches.
    EXPECT_EQ(data.readSensorMember(0, "fpn.pfm[^.]"), "");
    EXPECT_EQ(data.readSensorMember(0, "fpn[X]"), "other");
    EXPECT_EQ(data.sensorMeta(0), "other = { cx = 1 }");
    EXPECT_EQ(data.readMember("absent"), "");
}

TEST_F(PackageMembers, SensorIdsComeFromTheRootMetadataAndAreCached)
{
    CalibrationPackage package;
    package.addSensorIds({{0, 0xA1B2C3D4u}, {1, 7}})
        .addSensorMember(0xA1B2C3D4u, "meta.dat", "other = { fx = 2.5 }")
        .addSensorMember(7, "meta.dat", "other = { fx = 3.5 }");
    open(package);
    // This id is above the largest int32_t, so sensorId returns it as a negative number; the cast
    // restores the bits.
    EXPECT_EQ(uint32_t(data.sensorId(0)), 0xA1B2C3D4u);
    EXPECT_EQ(data.sensorId(1), 7);
    // An index the metadata does not list gives 0 instead of an error.
    EXPECT_EQ(data.sensorId(2), 0);
    const LuaState state = data.sensorLuaState(0);
    ASSERT_TRUE(state);
    const auto other = globalTable(state.get(), "other");
    ASSERT_TRUE(other);
    EXPECT_EQ(numberAt(*other, "fx"), 2.5);
    EXPECT_EQ(data.sensorMeta(1), "other = { fx = 3.5 }");
}

TEST_F(PackageMembers, PackageHeldInMemoryReadsLikeAFile)
{
    const QString path = directory.filePath("memory.zip");
    ASSERT_TRUE(CalibrationPackage().addSensorIds({{0, 5}}).add("00000005/a.csv", "1\n").write(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(data.openMemory(file.readAll()));
    EXPECT_EQ(data.sensorId(0), 5);
    EXPECT_EQ(data.readSensorMember(0, "a.csv"), "1\n");
    // A package from memory has no file behind it, so its path is empty.
    EXPECT_TRUE(data.path().isEmpty());
    // The bytes begin with a zip signature but no archive follows. The failed open must also drop
    // the package read before, which the match-all pattern then confirms.
    EXPECT_FALSE(data.openMemory("PK\x03\x04 not really"));
    EXPECT_TRUE(data.readMember(".").isEmpty());
}

TEST_F(PackageMembers, OversizedMemberIsMissing)
{
    const QByteArray zeros(1 << 20, '\0');
    CalibrationPackage package;
    package.add("bomb.bin", zeros);
    const QString path = directory.filePath("bomb.zip");
    ASSERT_TRUE(package.write(path));
    // The limit is 65,536 bytes and the member has 1,048,576. The package itself still opens; just
    // the oversized member reads as empty, while the default limit returns it whole.
    CalibrationData bounded(64 << 10);
    ASSERT_TRUE(bounded.openFile(path));
    EXPECT_TRUE(bounded.readMember("bomb").isEmpty());
    ASSERT_TRUE(data.openFile(path));
    EXPECT_EQ(data.readMember("bomb"), zeros);
}

// Each hostile chunk fails, the process goes on; the instruction budget and memory cap bound them.
TEST(LuaChunk, HostileChunksFail)
{
    // The recursion adds 1 to the result of f(), so it is not a tail call and the stack has to
    // grow; a plain "return f()" would loop without growing it. The empty chunk is valid Lua but
    // is refused as well.
    const std::pair<const char*, QByteArray> cases[] = {
        {"endless loop", CalibrationPackage::endlessLoop()},
        {"memory bomb", CalibrationPackage::memoryBomb()},
        {"bytecode", CalibrationPackage::luaBytecode("other = { cx = 1 }")},
        {"print call", CalibrationPackage::printCall()},
        {"syntax error", "other = {"},
        {"recursion", "local function f() return 1 + f() end\nother = { cx = f() }"},
        {"empty", ""},
    };
    // If the helper returned no bytes, the bytecode case would fail merely for being empty and
    // prove nothing.
    ASSERT_FALSE(CalibrationPackage::luaBytecode("other = { cx = 1 }").isEmpty());
    for (const auto& [name, chunk] : cases) {
        EXPECT_FALSE(runLuaChunk(chunk)) << name;
    }
}

TEST(LuaChunk, TextEndsAtTheFirstZeroByte)
{
    // The length is given because QByteArray would otherwise stop at the embedded zero. The 30
    // bytes are 18 of code, the zero, 10 of text that would be a syntax error if parsed, and the
    // literal's own terminator.
    const LuaState state = runLuaChunk(QByteArray("other = { cx = 4 }\0 garbage (", 30));
    ASSERT_TRUE(state);
    const auto other = globalTable(state.get(), "other");
    ASSERT_TRUE(other);
    EXPECT_EQ(numberAt(*other, "cx"), 4.0);
}

TEST(LuaChunk, LargeTablesStayWithinTheBudget)
{
    // Index 0 is set by key and the 99,999 positional values take 1 to 99,999, so the zero-based
    // length is 100,000.
    QByteArray chunk = "other = { pixdefect = {[0]=0";
    for (int i = 1; i < 100000; ++i) {
        chunk += "," + QByteArray::number(i);
    }
    chunk += "} }";
    const LuaState state = runLuaChunk(chunk);
    ASSERT_TRUE(state);
    const auto other = globalTable(state.get(), "other");
    ASSERT_TRUE(other);
    const auto defects = subTable(*other, "pixdefect");
    ASSERT_TRUE(defects);
    EXPECT_EQ(arrayLength(*defects), 100000);
}

TEST(LuaTable, ArrayLengthCountsFromZero)
{
    // Counting starts at index 0 and ends at the first element that is not a number. A plain {7,
    // 8, 9} starts at 1 in Lua and so has length 0, and {[0]=1, [2]=3} ends at the gap after one
    // element.
    const std::pair<const char*, int32_t> cases[] = {
        {"{[0]=7, 8, 9}", 3}, {"{7, 8, 9}", 0}, {"{}", 0}, {"{[0]=1}", 1}, {"{[0]='x', 1}", 0}, {"{[0]=1, [2]=3}", 1},
    };
    for (const auto& [literal, expected] : cases) {
        const LuaState state = runLuaChunk(QByteArray("t = ") + literal);
        ASSERT_TRUE(state) << literal;
        const auto t = globalTable(state.get(), "t");
        ASSERT_TRUE(t) << literal;
        EXPECT_EQ(arrayLength(*t), expected) << literal;
    }
}

TEST(LuaTable, ValuesOfTheWrongTypeAreRefused)
{
    const LuaState state =
        runLuaChunk("t = { n = 1.5, s = 'text', big = 1e300, i = -4100, [0] = 12, sub = {}, x = '7' }\n"
                    "notATable = 3");
    ASSERT_TRUE(state);
    EXPECT_FALSE(globalTable(state.get(), "notATable"));
    EXPECT_FALSE(globalTable(state.get(), "absent"));
    const auto t = globalTable(state.get(), "t");
    ASSERT_TRUE(t);
    // Each accessor reports through ok whether the value was usable, and gives 0 or an empty
    // string when it was not.
    bool ok = true;
    EXPECT_EQ(numberAt(*t, "s", &ok), 0.0);
    EXPECT_FALSE(ok);
    // Lua itself would convert the string '7' to a number, but numberAt insists on the stored
    // type. The other way round is allowed: stringAt turns 1.5 into text.
    EXPECT_EQ(numberAt(*t, "x", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(stringAt(*t, "n", &ok), "1.5");
    EXPECT_TRUE(ok);
    EXPECT_EQ(stringAt(*t, "sub", &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(integerAt(*t, "i", &ok), -4100);
    EXPECT_TRUE(ok);
    // 1e300 is a number but has no integer form, so it is refused instead of being cast.
    EXPECT_EQ(integerAt(*t, "big", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(integerAt(*t, 0, &ok), 12);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(subTable(*t, "sub"));
    EXPECT_FALSE(subTable(*t, "n"));
    // Lua walks a table in no set order, so the keys are sorted before comparing. The numeric key
    // 0 is left out of the list.
    QStringList keys = tableKeys(*t);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"big", "i", "n", "s", "sub", "x"}));
    // References may be released in any order; the stack stays balanced.
    {
        auto first = subTable(*t, "sub");
        auto second = globalTable(state.get(), "t");
        first.reset();
        ASSERT_TRUE(second);
        EXPECT_EQ(numberAt(*second, "n"), 1.5);
    }
    // The reference t is still alive here, so an empty stack shows that references do not occupy
    // stack slots.
    EXPECT_EQ(lua_gettop(state.get()), 0);
}

TEST(LuaTable, MatricesAndVectorsNeedEveryElement)
{
    // Both dimensions count from 0. The middle row of shortRow has two elements, and the third
    // element of shortVector is a string.
    const LuaState state = runLuaChunk("good = " + CalibrationPackage::luaMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                                       "\nshortRow = {[0]={[0]=1,2,3}, {[0]=4,5}, {[0]=7,8,9}}"
                                       "\nvector = {[0]=1, 2, 3, 4}\nshortVector = {[0]=1, 2, 'x', 4}");
    ASSERT_TRUE(state);
    // The readers take the value on top of the stack, so each read is preceded by its own push.
    const auto push = [&](const char* name) { lua_getglobal(state.get(), name); };
    Matrix3 m;
    push("good");
    ASSERT_TRUE(readMatrix3(state.get(), m));
    // The first index is the row: element (1, 0) is the fourth of the nine values and (0, 2) the
    // third.
    EXPECT_EQ(m.at(1, 0), 4.0f);
    EXPECT_EQ(m.at(0, 2), 3.0f);
    push("shortRow");
    Matrix3 untouched = m;
    EXPECT_FALSE(readMatrix3(state.get(), untouched));
    // After the refused read the last element keeps its earlier value.
    EXPECT_EQ(untouched.m[8], 9.0f);
    float v[4] = {0, 0, 0, 0};
    push("vector");
    ASSERT_TRUE(readVector4(state.get(), v));
    EXPECT_EQ(v[3], 4.0f);
    push("shortVector");
    EXPECT_FALSE(readVector4(state.get(), v));
    // The matrix has tables where a vector needs numbers, so it can't pass for one.
    push("good");
    EXPECT_FALSE(readVector4(state.get(), v));
    lua_settop(state.get(), 0);
}

// Builds binary data from integers, because a string literal passed to QByteArray would end at the
// first zero byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

// A member's raw bytes and the image they must decode to. A width of 0 marks input that must be
// refused; the values are then not looked at.
struct PfmCase
{
    const char* name;
    QByteArray member;
    int width; // 0: empty image
    int height;
    std::vector<float> values;
};

class PfmDecoding : public testing::TestWithParam<PfmCase>
{
};

TEST_P(PfmDecoding, ReadsExactlySizedOneChannelImages)
{
    const PfmImage image = readPfm(GetParam().member);
    EXPECT_EQ(image.width, GetParam().width);
    EXPECT_EQ(image.height, GetParam().height);
    if (GetParam().width == 0) {
        EXPECT_TRUE(image.isEmpty());
        EXPECT_FALSE(image.data);
        return;
    }
    std::vector<float> values(size_t(image.count()));
    ASSERT_TRUE(image.copyTo(values.data()));
    EXPECT_EQ(values, GetParam().values);
}

// 1.0f is 00 00 80 3F and 2.0f 00 00 00 40 in little-endian order, written out by hand.
const QByteArray oneTwoLittle = bytes({0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40});
// The same two floats with the four bytes of each reversed.
const QByteArray oneTwoBig = bytes({0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00});

// A 2x1 image needs exactly 8 data bytes, so 7 or 9 are refused. The sign of the scale selects the
// byte order: positive is big-endian, negative or zero little-endian. The size cases target
// wrap-around: 4294967298 cut to 32 bits would be 2 and match the data, 65536 * 65536 would become
// 0, and 2147483647 * 1073741825 * 4 is 2^63 + 2^32 - 4, just past the signed 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    Headers, PfmDecoding,
    testing::Values(PfmCase{"LittleEndian", "Pf\n2 1\n-1.0\n" + oneTwoLittle, 2, 1, {1.0f, 2.0f}},
                    PfmCase{"PositiveScaleIsBigEndian", "Pf\n2 1\n1.0\n" + oneTwoBig, 2, 1, {1.0f, 2.0f}},
                    PfmCase{"ZeroScaleIsLittleEndian", "Pf 1 2 0 " + oneTwoLittle, 1, 2, {1.0f, 2.0f}},
                    PfmCase{"NineDataBytes", "Pf\n2 1\n-1.0\n" + oneTwoLittle + "x", 0, 0, {}},
                    PfmCase{"SevenDataBytes", "Pf\n2 1\n-1.0\n" + oneTwoLittle.left(7), 0, 0, {}},
                    PfmCase{"ThreeChannelForm", "PF\n2 1\n-1.0\n" + oneTwoLittle, 0, 0, {}},
                    PfmCase{"ScaleWithExponent", "Pf\n2 1\n-1e0\n" + oneTwoLittle, 0, 0, {}},
                    PfmCase{"HeaderNotAtTheStart", " Pf\n2 1\n-1.0\n" + oneTwoLittle, 0, 0, {}},
                    PfmCase{"WidthBeyondInt32", "Pf\n4294967298 1\n-1.0\n" + oneTwoLittle, 0, 0, {}},
                    PfmCase{"ProductBeyond32Bits", "Pf\n65536 65536\n-1.0\n" + oneTwoLittle, 0, 0, {}},
                    // Sizes whose byte count does not fit 64 signed bits must be refused without forming it.
                    PfmCase{"LargestSides", "Pf 2147483647 2147483647 -1.0 " + oneTwoLittle, 0, 0, {}},
                    PfmCase{"LargestSidesNoData", "Pf 2147483647 2147483647 -1.0 ", 0, 0, {}},
                    PfmCase{"BytesJustBeyond63Bits", "Pf\n2147483647 1073741825\n1.0\n" + oneTwoBig, 0, 0, {}},
                    PfmCase{"LargestWidthOneRow", "Pf 2147483647 1 -1.0 " + oneTwoLittle, 0, 0, {}},
                    PfmCase{"LargestHeightOneColumn", "Pf 1 2147483647 -1.0 " + oneTwoLittle, 0, 0, {}},
                    PfmCase{"ZeroWidth", "Pf 0 2147483647 -1.0 ", 0, 0, {}},
                    PfmCase{"ZeroHeight", "Pf 2147483647 0 -1.0 ", 0, 0, {}},
                    PfmCase{"WidthJustBeyondInt32", "Pf 2147483648 1 -1.0 " + oneTwoLittle, 0, 0, {}},
                    PfmCase{"LongRunOfDigits", "Pf 99999999999999999999999999 1 -1.0 " + oneTwoLittle, 0, 0, {}},
                    PfmCase{"DataForOtherSides", "Pf 3 1 -1.0 " + oneTwoLittle, 0, 0, {}},
                    PfmCase{"Empty", "", 0, 0, {}}),
    [](const testing::TestParamInfo<PfmCase>& info) { return std::string(info.param.name); });

TEST(PfmImage, GeneratedImagesRoundTripInBothByteOrders)
{
    const std::vector<float> values{0.5f, -2.25f, 1e-3f, 3e7f, 0.0f, 7.0f};
    // The scale 0.5 must not multiply the values; its sign alone counts. The check on swapped
    // expects a little-endian host, where just the big-endian data has to be turned round.
    for (const char* scale : {"-1.0", "1.0", "0.5"}) {
        const PfmImage image = readPfm(CalibrationPackage::pfm(3, 2, values, scale));
        std::vector<float> read(6);
        ASSERT_TRUE(image.copyTo(read.data())) << scale;
        EXPECT_EQ(read, values) << scale;
        EXPECT_EQ(image.swapped, scale[0] != '-') << scale;
    }
}

TEST(PfmImage, AtRunsOnByLinearIndexAndCopyIsBounded)
{
    const PfmImage image = readPfm(CalibrationPackage::pfm(2, 2, {1, 2, 3, 4}));
    // The index is x + y * width and only the total is checked: (3, 0) is element 3, the last one.
    // (0, 2) is element 4, past the end, and gives 0, as does a negative index.
    EXPECT_EQ(image.at(3, 0), 4.0f);
    EXPECT_EQ(image.at(0, 2), 0.0f);
    EXPECT_EQ(image.at(-1, 0), 0.0f);
    EXPECT_EQ(image.at(1, 0), 2.0f);
    float out[5] = {9, 9, 9, 9, 9};
    // Asking for more than the 4 elements fails, while a smaller count copies just that many and
    // leaves the rest of the buffer alone.
    EXPECT_FALSE(image.copyTo(out, 5));
    EXPECT_FALSE(image.copyTo(nullptr));
    EXPECT_TRUE(image.copyTo(out, 2));
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 9.0f);
    // An empty image refuses even a copy of zero elements.
    EXPECT_FALSE(PfmImage().copyTo(out, 0));
}

TEST(PfmImage, PacksGainAndOffsetCodes)
{
    // Gains first, then the offsets of the same columns.
    const std::vector<float> values{0.9f, 1.1f, 1.015625f, 0.984375f, 1.0f, -0.5f, 3.0f, -3.0f, 0.25f, 0.0f};
    const PfmImage image = readPfm(CalibrationPackage::pfm(5, 2, values));
    // The sixth word is a marker that shows a write past the five columns.
    uint32_t words[6] = {0, 0, 0, 0, 0, 0xDEAD};
    // Room for 4 words is too little for 5 columns: the call returns -1, and the first word is
    // still 0.
    EXPECT_EQ(image.packFixedPatternNoise(words, 4), -1);
    EXPECT_EQ(words[0], 0u);
    // On success the result is the number of words, one per column, with the gain code in the low
    // 8 bits and the offset code from bit 8 up. Gain 1 and offset 0 give the codes 0 and 512.
    ASSERT_EQ(image.packFixedPatternNoise(words, 5), 5);
    EXPECT_EQ(words[0], (0u << 8) | 0xA0u);
    EXPECT_EQ(words[1], (1023u << 8) | 0x7Fu);
    EXPECT_EQ(words[2], (768u << 8) | 0xFFu);
    EXPECT_EQ(words[3], (256u << 8) | 16u);
    EXPECT_EQ(words[4], (512u << 8) | 0u);
    EXPECT_EQ(words[5], 0xDEADu);
}

// Copies the list straight into the nine elements, row by row, without a length check, so callers
// must not pass more than nine values.
Matrix3 matrix(std::initializer_list<float> values)
{
    Matrix3 m;
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

void expectNear(const Matrix3& actual, const Matrix3& expected)
{
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5) << "element " << i;
    }
}

TEST(Matrix3, ArithmeticIsRowMajor)
{
    const Matrix3 a = matrix({1, 2, 0, 0, 1, 0, 0, 0, 1});
    const Matrix3 b = matrix({1, 0, 0, 3, 1, 0, 0, 0, 2});
    // The first element is 1*1 + 2*3 = 7; with the factors swapped it would be 1, so this also
    // fixes the order of multiplication.
    expectNear(Matrix3::multiply(a, b), matrix({7, 2, 0, 3, 1, 0, 0, 0, 2}));
    expectNear(Matrix3::scale(2, a), matrix({2, 4, 0, 0, 2, 0, 0, 0, 2}));
    const Matrix3 c = matrix({2, 1, 0, 0, 1, 3, 1, 0, 1});
    expectNear(Matrix3::multiply(c, Matrix3::inverse(c)), matrix({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    expectNear(Matrix3::inverse(a), matrix({1, -2, 0, 0, 1, 0, 0, 0, 1}));
    // The second row is twice the first, so there is no inverse, and the result equals a
    // default-constructed Matrix3.
    expectNear(Matrix3::inverse(matrix({1, 2, 3, 2, 4, 6, 0, 1, 1})), Matrix3());
    // Here each element is divided by 4, which keeps the ratios between them.
    expectNear(Matrix3::normalised(matrix({1, -1, 1, 4, 0, 0, 0, 1, 1})),
               matrix({0.25, -0.25, 0.25, 1, 0, 0, 0, 0.25, 0.25}));
    // transpose works in place, so it runs on a copy and leaves a as it was.
    Matrix3 t = a;
    t.transpose();
    expectNear(t, matrix({1, 0, 0, 2, 1, 0, 0, 0, 1}));
    Matrix3 copied;
    copied.copy(c);
    expectNear(copied, c);
}

} // namespace
