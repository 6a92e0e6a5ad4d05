#pragma once

#include "SdiMetadata.h"
#include "TicketSectionBase.h"

#include <QSharedPointer>
#include <QString>

class Ticket;

// Points at the metadata blocks of a frame that concern one ticket: the device, the ticket's
// camera and the motion block. The pointers go into a record kept alive elsewhere (the codec of
// the same ticket's SDITicketSection), or into the section's own record and lifted copies.
// Filled by the decoding stage before the ticket goes on; later stages only read it.
class SdiMetadataTicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "SdiMetadataTicketSection"; }

    // Finds the blocks for the ticket's sourceId and sets its deviceId; empty on success.
    QString parse(const SdiMetadata& record, Ticket& ticket);
    QString checkImageMetadata(const Ticket& ticket) const;

    const SdiCameraBlock* cameraBlock = nullptr;
    const SdiDeviceBlock* deviceBlock = nullptr;
    const SdiMotionBlock* motionBlock = nullptr;
    QSharedPointer<SdiMetadata> ownedRecord;
    QSharedPointer<SdiCameraBlock> liftedCameraBlock;
    QSharedPointer<SdiDeviceBlock> liftedDeviceBlock;
};
