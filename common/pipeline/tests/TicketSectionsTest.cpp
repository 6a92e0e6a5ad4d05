#include "J2KTicketSection.h"
#include "SDITicketSection.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

#include <gtest/gtest.h>

namespace {

SdiMetadata recordWith(uint32_t model, uint32_t serial, int cameras)
{
    SdiMetadata record;
    record.clear();
    SdiDeviceBlock device = SdiDeviceBlock::create();
    device.setU32(4, model);
    device.setU32(8, serial);
    EXPECT_TRUE(record.appendBlock(device));
    for (int i = 0; i < cameras; ++i) {
        EXPECT_TRUE(record.appendBlock(SdiCameraBlock::create(i)));
    }
    return record;
}

Ticket cameraTicket(int sourceId)
{
    Ticket ticket;
    ticket.sourceId = sourceId;
    ticket.deviceId = "unchanged";
    return ticket;
}

} // namespace

TEST(SdiMetadataTicketSection, NamesTheDeviceFromModelAndSerialAndFindsTheTicketsCamera)
{
    struct Case
    {
        uint32_t model;
        uint32_t serial;
        int cameras;
        int sourceId;
        const char* error;
        const char* deviceId;
    } cases[] = {
        {2, 42, 8, 3, "", "PC01000042"},
        {0, 1234567, 8, 0, "", "PC001234567"},
        {1, 0, 8, 7, "", "unchanged"},
        {3, 42, 8, 0, "Unknown device model: 3", "unchanged"},
        {2, 42, 3, 3, "Frame contains invalid metadata", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        SdiMetadata record = recordWith(c.model, c.serial, c.cameras);
        Ticket ticket = cameraTicket(c.sourceId);
        SdiMetadataTicketSection section;
        EXPECT_EQ(section.parse(record, ticket).toStdString(), c.error);
        EXPECT_EQ(ticket.deviceId, c.deviceId);
        if (!*c.error) {
            ASSERT_TRUE(section.cameraBlock);
            EXPECT_EQ(int(section.cameraBlock->sensorIndex()), c.sourceId);
            EXPECT_TRUE(section.checkImageMetadata(ticket).isEmpty());
        }
    }
    SdiMetadata empty;
    empty.clear();
    Ticket ticket = cameraTicket(0);
    EXPECT_EQ(SdiMetadataTicketSection().parse(empty, ticket), "No blocks in metadata");
    EXPECT_EQ(SdiMetadataTicketSection().checkImageMetadata(ticket), "No image metadata");
}

TEST(SDITicketSection, RefusesToDecodeWithoutAnOpenCodecAndLeavesTheTicketAlone)
{
    SDITicketSection section;
    Ticket ticket = cameraTicket(0);
    EXPECT_EQ(section.decode(ticket, 2), "Null SDI Data Frame provided");
    section.codec = QSharedPointer<SdiMetadataCodec>::create();
    EXPECT_EQ(section.decode(ticket, 2), "Null SDI Data provided");
    section.frame = QByteArray(16, 0);
    EXPECT_EQ(section.decode(ticket, 2), "SDI Data Frame not opened for reading");
    EXPECT_TRUE(ticket.sections.empty());
}

TEST(J2KTicketSection, HasThreePartsForLayoutSevenAndCopiesShareTheBuffers)
{
    J2KTicketSection three(3);
    EXPECT_EQ(three.partCount, 3);
    auto copy = std::static_pointer_cast<J2KTicketSection>(three.clone());
    EXPECT_EQ(copy->parts[0], three.parts[0]);
    EXPECT_EQ(copy->name(), "J2KTicketSection");
}
