/*
 * Holds the steps shared by readers of numbered image files. read() checks the ticket's metadata
 * and sets its timecode but leaves the frame untouched, while the two static helpers work out
 * numbers from a ticket or a file-name pattern without opening an image.
 */
#include "StillReaderBase.h"

#include "ReadersLogging.h"
#include "SdiMetadataTicketSection.h"
#include "StillReaderTicketSection.h"
#include "Ticket.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

StillReaderBase::~StillReaderBase() = default;

ReadResult StillReaderBase::read(Ticket& ticket, std::shared_ptr<WritableFrame>)
{
    if (const auto metadata = ticket.get<SdiMetadataTicketSection>()) {
        // Nothing attaches an export here, so the section must hold its metadata itself.
        const QString error = metadata->checkImageMetadata(ticket);
        if (!error.isEmpty()) {
            return toResult(error);
        }
    }
    // Counts from the ticket's index, not the file number: with startNumber 100 and no offset,
    // ticket frame 5 names file 105 but gets the timecode of frame 5.
    setTimecode(ticket, frameNumberOffset + ticket.frameNumber, frameRate);
    return ReadResult{QString(), true};
}

int StillReaderBase::fileNumber(const Ticket& ticket)
{
    const auto section = ticket.get<StillReaderTicketSection>();
    return ticket.frameNumber + (section ? section->startNumber : 0);
}

int StillReaderBase::frameCount(const QByteArray& pattern)
{
    // At least one digit is needed: "%04d" becomes "*", a bare "%d" stays as it is.
    static const QRegularExpression number(QStringLiteral("%\\d+d"));
    const QString text = QString::fromUtf8(pattern);
    QString wildcard = text;
    wildcard.replace(number, QStringLiteral("*"));
    const QFileInfo info(wildcard);
    const int count = QDir(info.path()).entryList(QStringList{info.fileName()}).size();
    qCDebug(lcReaders) << "StillReaderBase::frameCount: There are" << count << "files matching" << wildcard
                       << ". Assume they all match " << text << ".";
    return count;
}
