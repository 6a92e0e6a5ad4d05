/*
 * Checks the logger, the algorithm timer, the raw dump and the object that hands them out. Logger
 * tests attach a recording sink and compare the lines and levels that reach it. Timer tests pass
 * in fixed durations, so that the whole printed table can be compared as text. Dump tests write
 * tickets with a known fill byte into a temporary directory of their own and then read back the
 * file names and contents.
 */
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory.h"
#include "RecordingSink.h"
#include "RndFeaturesImpl.h"
#include "Rnd_AlgoTimerImpl.h"
#include "Rnd_LoggerImpl.h"
#include "Rnd_RawDumpImpl.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace IxaIsp;
using IxaIspTest::RecordingSink;
namespace fs = std::filesystem;

namespace {

// The logger starts without a sink; each test attaches the recording one when it needs it. The
// fixture holds its own pointer to that sink, so the lines stay readable after the logger has let
// go of it.
struct LoggerFixture : testing::Test
{
    Rnd_LoggerImpl logger;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

} // namespace

using Logger = LoggerFixture;

// Covers both forms of log(), the printf-like one and the one taking a string, first before a sink
// was ever set and then after a null pointer detached it.
TEST_F(Logger, WithoutSinkNothingIsWritten)
{
    logger.log(4, "dropped %d", 1);
    logger.setSink(sink);
    logger.setSink(nullptr);
    logger.log(4, std::string("dropped"));
    EXPECT_TRUE(sink->lines.empty());
}

// Level 0 is dropped before any setMinLevel() call, so the default minimum is 1. With the minimum
// at 3, level 2 is dropped and level 3 passes, which leaves two lines.
TEST_F(Logger, MinimumLevelIsInclusive)
{
    logger.setSink(sink);
    logger.log(0, "trace");
    logger.log(1, "debug %s", "line");
    logger.setMinLevel(3);
    logger.log(2, "info");
    logger.log(3, std::string("warn"));
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0], std::make_pair(1, std::string("debug line")));
    EXPECT_EQ(sink->lines[1], std::make_pair(3, std::string("warn")));
}

// With timestamps on, a line starts with the time to the millisecond and the name of its level,
// ERROR for 4. A level without a name then throws and writes nothing; with timestamps off no name
// is needed, so the same level passes.
TEST_F(Logger, TimestampedLinesCarryTimeLevelAndText)
{
    logger.setSink(sink);
    logger.setTimestamps(true);
    logger.log(4, "image pool %s", "trimmed");
    ASSERT_EQ(sink->lines.size(), 1u);
    // The pattern fixes the shape, not the time itself; its seconds part also admits 60, which a
    // leap second can produce.
    EXPECT_TRUE(std::regex_match(
        sink->lines[0].second,
        std::regex(R"([0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]{3} \[ISP\]\[ERROR\] image pool trimmed)")))
        << sink->lines[0].second;
    EXPECT_THROW(logger.log(7, "no name"), Exceptions::NotSupported);
    EXPECT_EQ(sink->lines.size(), 1u);
    logger.setTimestamps(false);
    logger.log(7, "passes unchanged");
    EXPECT_EQ(sink->lines.back().second, "passes unchanged");
}

// Of 2000 characters 1023 remain, which together with the terminating zero fill 1024 bytes. The
// rest is cut without an error.
TEST_F(Logger, LongMessagesAreCutToTheBuffer)
{
    logger.setSink(sink);
    const std::string text(2000, 'y');
    logger.log(2, "%s", text.c_str());
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0].second, text.substr(0, 1023));
}

// An algorithm's time is the sum of its parts: 200 + 100 = 300 of 400 is 75 %. Parts are listed by
// name, so demosaic_h comes before demosaic_v although it was added later, and Gamma's single part
// gets no line of its own.
TEST(AlgoTimer, ReportsTotalsAndPartsAsATable)
{
    Rnd_AlgoTimerImpl timer;
    timer.enable();
    timer.addTime("Demosaic", "demosaic_v", 200);
    timer.addTime("Demosaic", "demosaic_h", 100);
    timer.addTime("Gamma", "gamma", 100);
    std::ostringstream text;
    timer.report(text, 1);
    EXPECT_EQ(text.str(), "\n"
                          "---------------------------------\n"
                          " Algorithm         Time         %\n"
                          "---------------------------------\n"
                          " Demosaic        300 us   75.00 %\n"
                          "   demosaic_h    100 us\n"
                          "   demosaic_v    200 us\n"
                          " Gamma           100 us   25.00 %\n"
                          "---------------------------------\n"
                          " Total           400 us  100.00 %\n");
}

// Algorithms keep the order of their first use, so Zeta stays ahead of Alpha. The divisor scales
// the times (3000 / 1000 = 3) but neither the percentages nor the printed unit. The name column is
// narrower than in the table above because it follows the longest name.
TEST(AlgoTimer, OrderIsFirstUseAndDivisorScales)
{
    Rnd_AlgoTimerImpl timer;
    timer.enable();
    timer.addTime("Zeta", "", 3000);
    timer.addTime("Alpha", "", 1000);
    std::ostringstream text;
    timer.report(text, 1000);
    EXPECT_EQ(text.str(), "\n"
                          "--------------------------\n"
                          " Algorithm     Time         %\n"
                          "--------------------------\n"
                          " Zeta       3 us   75.00 %\n"
                          " Alpha      1 us   25.00 %\n"
                          "--------------------------\n"
                          " Total      4 us  100.00 %\n");
}

// Times added before enable() are ignored, and a report without entries writes nothing, not even
// the frame of the table. clear() drops the times but keeps the current algorithm, which has a
// reset of its own.
TEST(AlgoTimer, DisabledOrClearedTimerReportsNothing)
{
    Rnd_AlgoTimerImpl timer;
    timer.addTime("Gamma", "", 10);
    std::ostringstream text;
    timer.report(text, 1);
    EXPECT_EQ(text.str(), "");
    timer.setCurrentAlgorithm("Gamma");
    EXPECT_EQ(timer.getCurrentAlgorithm(), "Gamma");
    timer.enable();
    timer.addTime("Gamma", "", 10);
    timer.clear();
    timer.report(text, 1);
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(timer.getCurrentAlgorithm(), "Gamma");
    timer.clearCurrentAlgorithm();
    EXPECT_EQ(timer.getCurrentAlgorithm(), "");
}

namespace {

struct DumpFixture : testing::Test
{
    std::shared_ptr<IxaIsp::Handle> library = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    // Bound to *library, so it must stay declared after it: members are initialised in declaration
    // order.
    IxaIsp::Handle& handle = *library;
    Rnd_RawDumpImpl dump;
    fs::path dir;

    void SetUp() override
    {
        // mkdtemp() replaces the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/ixaisp_dump_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        dump.setDirectory(dir.string());
    }
    // gtest also runs this after a failed assertion in the test body, so the files do not pile up.
    void TearDown() override { fs::remove_all(dir); }

    std::shared_ptr<Ticket> ticketWith(uint8_t fill)
    {
        auto ticket = handle.createTicket();
        // 8 x 4 pixels with 4 channels of 2 bytes make 256 bytes, all equal to fill. The same
        // value goes into the global settings, so both the image file and the JSON file tell which
        // ticket they came from.
        const std::vector<uint8_t> pixels(8 * 4 * 2 * 4, fill);
        // A pooled image may come back with its old pixels: write them after making it.
        auto image =
            handle.getContext<Context_Cpu>()->createImage(Format::packed2d(8, 4, DataType::RGBA16_UNORM), nullptr, 0);
        image->write(pixels.data());
        ticket->setImage(image);
        ticket->setSettings(handle.createImageSettings());
        ticket->getSettings()->getGlobal()->setInt("fill", fill);
        return ticket;
    }
    std::vector<std::string> files()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string read(const std::string& name)
    {
        // A file that cannot be opened reads as an empty string, so a wrong name shows up as a
        // failed comparison.
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

using RawDump = DumpFixture;

// Nothing is written until the stage is named in setStages(). The number is padded to at least
// three digits, so 7 becomes 007 while 1234 keeps all four. Stage, pin, size, data type and layout
// follow, and each dump gives a .bin and a .json file.
TEST_F(RawDump, WritesOnlyNamedStagesWithDescriptiveNames)
{
    dump.dump(7, "Gamma", "Output", ticketWith(1));
    EXPECT_TRUE(files().empty());
    dump.setStages({"Gamma"});
    dump.dump(7, "Gamma", "Output", ticketWith(1));
    dump.dump(1234, "Gamma", "Output", ticketWith(1));
    EXPECT_EQ(files(), (std::vector<std::string>{"007_Gamma_Output_8x4_RGBA16_UNORM_Packed.bin",
                                                 "007_Gamma_Output_8x4_RGBA16_UNORM_Packed.json",
                                                 "1234_Gamma_Output_8x4_RGBA16_UNORM_Packed.bin",
                                                 "1234_Gamma_Output_8x4_RGBA16_UNORM_Packed.json"}));
    EXPECT_EQ(read("007_Gamma_Output_8x4_RGBA16_UNORM_Packed.bin"), std::string(256, '\x01'));
    const auto document = nlohmann::json::parse(read("007_Gamma_Output_8x4_RGBA16_UNORM_Packed.json"));
    EXPECT_EQ(document["format"]["width"], 8);
    EXPECT_EQ(document["global"]["fill"], 1);
}

// By default a second dump of the same name replaces the first. With setKeepExisting(1) the
// existing files stay, and the new ones get _1, _2 and so on before the extension, with the same
// number for both files of a dump.
TEST_F(RawDump, OverwritesOrNumbersExistingFiles)
{
    dump.setStages({"S"});
    dump.dump(0, "S", "P", ticketWith(1));
    dump.dump(0, "S", "P", ticketWith(2));
    EXPECT_EQ(files().size(), 2u);
    EXPECT_EQ(read("000_S_P_8x4_RGBA16_UNORM_Packed.bin"), std::string(256, '\x02'));

    dump.setKeepExisting(1);
    dump.dump(0, "S", "P", ticketWith(3));
    dump.dump(0, "S", "P", ticketWith(4));
    EXPECT_EQ(files(), (std::vector<std::string>{
                           "000_S_P_8x4_RGBA16_UNORM_Packed.bin", "000_S_P_8x4_RGBA16_UNORM_Packed.json",
                           "000_S_P_8x4_RGBA16_UNORM_Packed_1.bin", "000_S_P_8x4_RGBA16_UNORM_Packed_1.json",
                           "000_S_P_8x4_RGBA16_UNORM_Packed_2.bin", "000_S_P_8x4_RGBA16_UNORM_Packed_2.json"}));
    // The file without a number still holds ticket 2, the last one written before the switch.
    EXPECT_EQ(read("000_S_P_8x4_RGBA16_UNORM_Packed.bin"), std::string(256, '\x02'));
    EXPECT_EQ(read("000_S_P_8x4_RGBA16_UNORM_Packed_2.bin"), std::string(256, '\x04'));
    // A name that is not taken comes back unchanged. The dot here belongs to the directory, so it
    // must not be mistaken for the start of an extension.
    EXPECT_EQ(Rnd_RawDumpImpl::uniqueFileName((dir / "a.dir/file").string()), (dir / "a.dir/file").string());
}

TEST_F(RawDump, EmptyDirectoryMeansTheCurrentOne)
{
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    dump.setDirectory("");
    dump.setStages({"S"});
    dump.dump(3, "S", "P", ticketWith(1));
    // The current directory belongs to the whole process, so it is set back before TearDown()
    // removes the directory it points to.
    fs::current_path(before);
    EXPECT_EQ(files().size(), 2u);
}

// The dump does not create a missing directory; it throws, with a text that starts with "Unable to
// open ".
TEST_F(RawDump, UnopenableFileIsAnInternalError)
{
    dump.setDirectory((dir / "missing").string());
    dump.setStages({"S"});
    try {
        dump.dump(0, "S", "P", ticketWith(1));
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        // rfind() with position 0 can match only at the start, so a result of 0 means that the
        // text begins with this prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Unable to open ", 0), 0u);
    }
}

TEST(RndFeatures, HandsOutItsThreeFacilities)
{
    RndFeaturesImpl features;
    EXPECT_NE(features.getLogger(), nullptr);
    EXPECT_NE(features.getRawDump(), nullptr);
    // Asserted, not just expected, because the next line dereferences the pointer. The timer must
    // start disabled.
    ASSERT_NE(features.getAlgoTimer(), nullptr);
    EXPECT_FALSE(features.getAlgoTimer()->isEnabled());
}
