/*
 * Runs WmiQuery against made-up system facts and checks which rows and values its SELECT
 * statements yield. A test fills the fake system first, then constructs the query, then steps with
 * next() before reading properties of the current row by name. Parse and connection failures
 * surface as exceptions from the constructor, while a missing value reads as empty text or 0. The
 * last test leaves the fake behind and asks the real machine, so it checks only that the answers
 * are plausible.
 */
#include "WmiQuery.h"

#include "FakeSystem.h"
#include "WmiSystem.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every test answers from a system root of its own.
class WmiQueryTest : public ::testing::Test
{
protected:
    void SetUp() override { WmiSystem::setRoot(system.root()); }
    // The root is set through a static call and would outlast the test. Resetting it here happens
    // before the fixture, and with it the fake system, is destroyed.
    void TearDown() override { WmiSystem::setRoot("/"); }

    FakeSystem system;
};

// Constructing the query is enough to provoke the failures tested here, so next() is never called.
// An empty result means that nothing was thrown; an exception other than a runtime_error passes
// through and fails the test.
std::string failureOf(const std::string& query)
{
    try {
        WmiQuery q(query);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST_F(WmiQueryTest, ProcessorsAreOneRowPerPackageWithTheLastRowLast)
{
    // The two packages take different routes to their values. A has a maximum of 3500000 kHz,
    // giving 3500 MHz instead of 2400; B has 0 there, so its current 1800.9 MHz is used and cut to
    // 1800. B's core count is 0 as well, so its 2 logical processors stand in.
    system.setProcessors({{"Test CPU A", 4, 2, 2400.5, 3500000}, {"Test CPU B", 2, 0, 1800.9, 0}});
    WmiQuery query("SELECT Name, MaxClockSpeed, NumberOfCores FROM Win32_Processor");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.stringValue("Name"), "Test CPU A");
    EXPECT_EQ(query.intValue("MaxClockSpeed"), 3500) << "cpufreq's maximum wins over the current clock";
    EXPECT_EQ(query.intValue("NumberOfCores"), 2) << "cores, not logical processors";
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.stringValue("name"), "Test CPU B") << "property names ignore case";
    EXPECT_EQ(query.intValue("MaxClockSpeed"), 1800);
    EXPECT_EQ(query.intValue("NumberOfCores"), 2) << "without a core count each logical processor counts";
    EXPECT_FALSE(query.next());
    // Asking again past the end must stay false and not start over at the first row.
    EXPECT_FALSE(query.next());
    EXPECT_EQ(query.stringValue("Name"), "") << "no row is current after the last";
}

TEST_F(WmiQueryTest, InstalledMemoryIsTheOnlineBlocksAsSixtyFourBitText)
{
    // 40 online blocks of 256 MiB: 10 GiB, more than 32 bits can hold in bytes.
    system.setMemoryBlocks(256ull << 20, 40, 8);
    // 7900000 KiB is about 8.1 billion bytes, less than the blocks add up to, so the expected
    // figure shows that the blocks take precedence. Counting the other 8 blocks too would give
    // 12884901888.
    system.setMemTotal(7900000);
    WmiQuery query("SELECT Capacity FROM Win32_PhysicalMemory");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.stringValue("Capacity"), "10737418240");
    EXPECT_EQ(query.longLongValue("Capacity"), 10737418240ll);
    // 0x2'8000'0000: the low 32 bits are 0x8000'0000, negative as a signed value.
    EXPECT_EQ(query.intValue("Capacity"), -2147483647 - 1);
    // The same low 32 bits read unsigned: 10737418240 - 2 * 4294967296 = 2147483648.
    EXPECT_EQ(query.uintValue("Capacity"), 2147483648u);
    EXPECT_FALSE(query.next());
}

TEST_F(WmiQueryTest, WithoutMemoryBlocksMemTotalIsTheCapacity)
{
    system.setMemTotal(8000000);
    WmiQuery query("SELECT Capacity FROM Win32_PhysicalMemory");
    ASSERT_TRUE(query.next());
    // MemTotal counts KiB, hence the factor 1024. The product, 8192000000, again needs more than
    // 32 bits.
    EXPECT_EQ(query.longLongValue("Capacity"), 8000000ll * 1024);
}

TEST_F(WmiQueryTest, UserProfilesOutsideTheLoginRangeAreSpecial)
{
    // Ordinary and special accounts alternate, so the filter has to skip rows at the start, in the
    // middle and at the end while keeping the order of the rest.
    system.setUsers({{"root", 0, "/root"},
                     {"ann", 1000, "/home/ann"},
                     {"daemon", 1, "/usr/sbin"},
                     {"bob", 1500, "/home/bob"},
                     {"nobody", 65534, "/nonexistent"}});
    WmiQuery query("SELECT SID, LocalPath, Special FROM Win32_UserProfile WHERE Special = FALSE");
    std::vector<std::string> seen;
    while (query.next()) {
        seen.push_back(query.stringValue("SID") + " " + query.stringValue("LocalPath"));
        EXPECT_EQ(query.integerValue("Special"), 0) << "a boolean is no integer";
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1000 /home/ann", "1500 /home/bob"}));

    // Keywords, class, property and literal are all in lower case here and must still match. The
    // three rows are root, daemon and nobody.
    WmiQuery special("select SID from win32_userprofile where special = true");
    int count = 0;
    while (special.next()) {
        ++count;
    }
    EXPECT_EQ(count, 3);
}

TEST_F(WmiQueryTest, DisksOfSizeAboveZeroWithSerialOrNull)
{
    // The size is given in 512-byte units whatever the disk's own sector size: 2000000 * 512 /
    // 4096 = 250000 sectors.
    system.addDisk({"sdb", 2000000, 4096, "WD-1234", 0});
    system.addDisk({"loop0", 0, 512, "", 0});
    system.addDisk({"vda", 1000, 512, "", 0});
    WmiQuery query("SELECT DeviceId, BytesPerSector, TotalSectors, SerialNumber FROM Win32_DiskDrive");
    ASSERT_TRUE(query.next());
    // The statement spells the property DeviceId; reading it as DeviceID works because names
    // ignore case.
    EXPECT_EQ(query.stringValue("DeviceID"), system.devicePath("sdb"));
    EXPECT_EQ(query.intValue("BytesPerSector"), 4096);
    EXPECT_EQ(query.stringValue("TotalSectors"), "250000") << "counted in the disk's own sectors";
    EXPECT_EQ(query.stringValue("SerialNumber"), "WD-1234");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.stringValue("DeviceID"), system.devicePath("vda"));
    EXPECT_EQ(query.stringValue("SerialNumber"), "") << "a null serial reads as empty text";
    EXPECT_EQ(query.integerValue("SerialNumber"), 0);
    EXPECT_FALSE(query.next()) << "the empty loop device is not a disk";
}

TEST_F(WmiQueryTest, AQueryMatchingNothingHasNoRowAndTwoQueriesWalkApart)
{
    system.setProcessors({{"One", 1, 1, 1000, 0}});
    system.setUsers({{"root", 0, "/root"}});
    // The only user is special, so the filter removes every row. That is a valid query without
    // rows, not a failure.
    WmiQuery none("SELECT SID FROM Win32_UserProfile WHERE Special = FALSE");
    EXPECT_FALSE(none.next());
    WmiQuery processors("SELECT Name FROM Win32_Processor");
    WmiQuery memory("SELECT Capacity FROM Win32_PhysicalMemory");
    ASSERT_TRUE(processors.next());
    EXPECT_FALSE(memory.next()) << "no memory facts at all: no row";
    // The other query running out of rows must not move this one's cursor.
    EXPECT_EQ(processors.stringValue("Name"), "One");
    // Reading an unknown property is harmless, whereas naming one in the SELECT list makes the
    // constructor throw.
    EXPECT_EQ(processors.stringValue("Missing"), "");
    EXPECT_EQ(processors.integerValue("Name"), 0) << "a text that is no number";
}

TEST_F(WmiQueryTest, FailuresRaiseTheirMessages)
{
    system.setProcessors({{"One", 1, 1, 1000, 0}});
    const char* const execute = "Failed to execute WMI query";
    EXPECT_EQ(failureOf("SELECT Name FROM Win32_Nothing"), execute);
    EXPECT_EQ(failureOf("SELECT Nothing FROM Win32_Processor"), execute);
    EXPECT_EQ(failureOf("SELECT FROM Win32_Processor"), execute);
    EXPECT_EQ(failureOf("SELECT Name FROM Win32_Processor WHERE"), execute);
    EXPECT_EQ(failureOf("DELETE Name FROM Win32_Processor"), execute);
    EXPECT_EQ(failureOf("SELECT * FROM Win32_Processor"), "");
    // The statement is well formed and worked under the previous root, so only the missing root
    // can cause this message.
    WmiSystem::setRoot(system.root() + "/missing");
    EXPECT_EQ(failureOf("SELECT Name FROM Win32_Processor"), "Failed to connect to WMI service");
}

TEST(WmiQueryOnThisMachine, AnswersTheProgramsQueries)
{
    WmiSystem::setRoot("/");
    for (const char* text :
         {"SELECT Name, MaxClockSpeed, NumberOfCores FROM Win32_Processor", "SELECT Capacity FROM Win32_PhysicalMemory",
          "SELECT SID, LocalPath, Special FROM Win32_UserProfile WHERE Special = FALSE",
          "SELECT DeviceId, BytesPerSector, TotalSectors FROM Win32_DiskDrive",
          "SELECT DeviceId, SerialNumber FROM Win32_DiskDrive"}) {
        EXPECT_NO_THROW(WmiQuery query(text)) << text;
    }
    WmiQuery processors("SELECT Name, MaxClockSpeed, NumberOfCores FROM Win32_Processor");
    ASSERT_TRUE(processors.next()) << "every machine has a processor";
    EXPECT_GT(processors.intValue("NumberOfCores"), 0);
    WmiQuery memory("SELECT Capacity FROM Win32_PhysicalMemory");
    ASSERT_TRUE(memory.next());
    // Read as 64 bits, since a real capacity can be negative or 0 when cut to an int.
    EXPECT_GT(memory.longLongValue("Capacity"), 0);
}

} // namespace
