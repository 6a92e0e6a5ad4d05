#pragma once

#include "SdiMetadataCodec.h"
#include "TicketSectionBase.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <memory>

class J2KTicketSection;
class SdiMetadataTicketSection;
class Ticket;

// A live or recorded camera frame with the codec the frame decoder opened on it. The tickets of
// one frame (one per camera) share it; decode runs on the reader thread of each ticket and only
// reads the frame through the codec, whose readSubFrame may run on several threads at once.
class SDITicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "SDITicketSection"; }

    // A new metadata section for the ticket, or null with error set.
    std::shared_ptr<SdiMetadataTicketSection> parseMetadata(Ticket& ticket, QString& error) const;
    // Adds the ticket camera's metadata and code-stream sections; empty on success, else the
    // reason, and the ticket's sections are left as they were.
    QString decode(Ticket& ticket, int planeLayout) const;
    QString extractCamera(J2KTicketSection& section, const SdiCameraBlock& camera, int planeLayout) const;

    QByteArray frame;
    QSharedPointer<SdiMetadataCodec> codec;
};
