#pragma once

#include "Reader.h"

#include <QSharedPointer>
#include <memory>

struct SdiMetadata;

// Answers the tickets of cameras the preview does not show (input kind SolidColor), so that every
// frame set stays complete: no data, only the rig's nominal geometry as the ticket's metadata.
// Runs on the clip selector's thread; the record it attaches is shared read-only by every thread.
class DummyReader : public Reader
{
public:
    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;

    // The one record of every dummy frame, made on first use and never changed afterwards.
    static QSharedPointer<SdiMetadata> dummyMetadata();
};
