#include "DummyReader.h"

#include "SdiMetadata.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

namespace {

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
        block.setNominalOrientation();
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
