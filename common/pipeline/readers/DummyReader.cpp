#include "DummyReader.h"

#include "SdiMetadata.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

namespace {

struct Orientation
{
    float yaw;
    float pitch;
    float roll;
};

// The nominal orientation of the rig's eight lenses, in degrees.
constexpr Orientation rig[8] = {
    {90.0f, 0.0f, 180.0f},    {30.0f, 0.0f, 0.0f},       {-30.0f, 0.0f, 180.0f}, {-90.0f, 0.0f, 0.0f},
    {60.0f, -54.34f, -90.0f}, {-60.0f, -55.04f, -90.0f}, {60.0f, 55.44f, 90.0f}, {-60.0f, 54.44f, 90.0f},
};

QSharedPointer<SdiMetadata> makeDummyMetadata()
{
    auto record = QSharedPointer<SdiMetadata>::create();
    record->clear();
    SdiMetadataBlock device;
    device.setHeader(7, SdiMetadataBlock::TypeDevice, 0);
    record->appendBlock(device);
    for (int camera = 0; camera < 8; ++camera) {
        SdiCameraBlock block = SdiCameraBlock::create(camera, 2);
        block.setU16(14, 2);
        block.setF32(32, rig[camera].yaw);
        block.setF32(36, rig[camera].pitch);
        block.setF32(40, rig[camera].roll);
        block.setI32(460, -1);
        block.setU16(464, 0xFFFF);
        record->appendBlock(block);
    }
    SdiMetadataBlock colour;
    colour.setHeader(13, SdiMetadataBlock::TypeMotion, 1);
    record->appendBlock(colour);
    return record;
}

} // namespace

QSharedPointer<SdiMetadata> DummyReader::dummyMetadata()
{
    // A function-local static is made once, thread-safely, on first use.
    static const QSharedPointer<SdiMetadata> record = makeDummyMetadata();
    return record;
}

ReadResult DummyReader::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    auto section = std::make_shared<SdiMetadataTicketSection>();
    // The section points into the shared record and keeps it as the record it was parsed from.
    section->ownedRecord = dummyMetadata();
    const QString error = section->parse(*section->ownedRecord, ticket);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    ticket.addSection(section);
    return ReadResult{QString(), deliverFrame(ticket, frame)};
}
