/*
 * Picks out of a frame's metadata record the blocks that matter to one ticket. parse walks the
 * blocks in order, converts old device and camera versions to the current structure, and then
 * derives the ticket's device id from the model and serial number. Device and camera blocks are
 * required; the motion block may stay null.
 */
#include "SdiMetadataTicketSection.h"

#include "ErrorMessage.h"
#include "Ticket.h"

#include <QCoreApplication>

std::shared_ptr<TicketSectionBase> SdiMetadataTicketSection::clone() const
{
    return std::make_shared<SdiMetadataTicketSection>(*this);
}

QString SdiMetadataTicketSection::parse(const SdiMetadata& record, Ticket& ticket)
{
    if (record.blockCount == 0) {
        return QCoreApplication::translate("SdiMetadataTicketSection", "No blocks in metadata");
    }
    deviceBlock = nullptr;
    cameraBlock = nullptr;
    motionBlock = nullptr;
    int cameraIndex = 0;
    for (int i = 0; i < int(record.blockCount); ++i) {
        // The walk ends once all three are found. Until then a later device or motion block
        // replaces an earlier one.
        if (deviceBlock && cameraBlock && motionBlock) {
            break;
        }
        const SdiMetadataBlock* block = record.block(i);
        if (!block) {
            break;
        }
        switch (block->type()) {
        case SdiMetadataBlock::TypeDevice:
            if (block->version() == 0) {
                // Version 0 is lifted in two steps, to 1 and then to 2. The section owns the
                // lifted copy, and clones share it, so deviceBlock stays valid in them too.
                liftedDeviceBlock = QSharedPointer<SdiDeviceBlock>::create(
                    SdiDeviceBlock::liftVersion1To2(SdiDeviceBlock::liftVersion0To1(*block)));
                deviceBlock = liftedDeviceBlock.data();
            } else if (block->version() == 1) {
                liftedDeviceBlock = QSharedPointer<SdiDeviceBlock>::create(SdiDeviceBlock::liftVersion1To2(*block));
                deviceBlock = liftedDeviceBlock.data();
            } else {
                deviceBlock = static_cast<const SdiDeviceBlock*>(block);
            }
            break;
        case SdiMetadataBlock::TypeCamera:
            // Camera blocks are counted from zero in record order, whatever lies between them. For
            // sourceId 1 the first one compares 0 and is passed over, and the second compares 1
            // and is taken.
            if (cameraIndex++ == ticket.sourceId) {
                if (block->version() == 0) {
                    liftedCameraBlock = QSharedPointer<SdiCameraBlock>::create(SdiCameraBlock::liftVersion0To1(*block));
                    cameraBlock = liftedCameraBlock.data();
                } else {
                    cameraBlock = static_cast<const SdiCameraBlock*>(block);
                }
            }
            break;
        case SdiMetadataBlock::TypeMotion:
            motionBlock = static_cast<const SdiMotionBlock*>(block);
            break;
        default:
            break;
        }
    }
    // This also catches a sourceId beyond the last camera block.
    if (!deviceBlock || !cameraBlock) {
        return ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                            QCoreApplication::translate("SdiMetadataTicketSection", "Frame contains invalid metadata"))
            .warning();
    }
    const uint32_t model = deviceBlock->modelCode();
    QString modelText;
    if (model == 0 || model == 1) {
        modelText = "PC00";
    } else if (model == 2) {
        modelText = "PC01";
    } else {
        return ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                            QCoreApplication::translate("SdiMetadataTicketSection", "Unknown device model: %1"))
            .arg(int(model))
            .warning();
    }
    const uint32_t serial = deviceBlock->serialNumber();
    if (serial != 0) {
        // The serial is padded to six digits: model 2 with serial 42 gives PC01000042. A serial of
        // 0 leaves the ticket's deviceId as it was.
        ticket.deviceId = (modelText + QString("%1").arg(serial, 6, 10, QChar('0'))).toStdString();
    }
    return QString();
}

QString SdiMetadataTicketSection::checkImageMetadata(const Ticket&) const
{
    return cameraBlock ? QString() : QCoreApplication::translate("SdiMetadataTicketSection", "No image metadata");
}
