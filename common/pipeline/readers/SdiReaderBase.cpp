/*
 * Turns a loaded camera frame into a decode job. The subclass's loadFrame fills frameData and
 * opens a fresh codec on it; read then stores both in a ticket section, lets that section decode
 * for the output layout, and submits ticket and output frame to the engine. A successful read
 * means the job was submitted, not that the picture is finished.
 */
#include "SdiReaderBase.h"

#include "CalibrationDatabase.h"
#include "CmptoDecodeJob.h"
#include "CmptoEngine.h"
#include "ErrorMessage.h"
#include "ExposureBracketingTicketSection.h"
#include "J2IConversionEngine.h"
#include "J2KTicketSection.h"
#include "OriginTicketSection.h"
#include "SDITicketSection.h"
#include "Ticket.h"
#include "TraceScope.h"
#include "WritableFrame.h"

#include <QCoreApplication>
#include <climits>
#include <cstdint>

SdiReaderBase::SdiReaderBase()
    : j2iEngine(J2IConversionEngine::instance())
    , decodeEngine(CmptoEngine::instance())
{
}

SdiReaderBase::~SdiReaderBase() = default;

// Without a bracket section the offset is 0; frame 10 with a bracket offset of 2 gives 12.
int SdiReaderBase::fileFrameNumber(const Ticket& ticket)
{
    const auto bracket = ticket.get<ExposureBracketingTicketSection>();
    return ticket.frameNumber + (bracket ? bracket->frameOffset : 0);
}

QString SdiReaderBase::openSdiFrame()
{
    // Tickets that still hold the previous codec go on using it.
    metadataCodec = QSharedPointer<SdiMetadataCodec>::create();
    // The non-const data() detaches the array if an earlier ticket's section still shares it, so
    // the codec works on bytes of its own.
    const int result =
        metadataCodec->decodeFrame(reinterpret_cast<uint32_t*>(frameData.data()), std::size_t(frameData.size()),
                                   SdiMetadataCodec::frameWidth, SdiMetadataCodec::frameHeight);
    if (result == SdiMetadataCodec::Ok || result == SdiMetadataCodec::Corrected) {
        return QString();
    }
    metadataCodec.reset();
    return ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                        QCoreApplication::translate("SdiReaderBase", "Uncorrectable errors in SDI frame"))
        .warning();
}

ReadResult SdiReaderBase::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    const TraceScope trace(QStringLiteral("SDI Decoding:%1").arg(ticket.traceId()));
    QString error = loadFrame(ticket);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    // The clip's start comes from its file: a start so far on that the sum leaves an int is no
    // timecode, and the frame's own index stands.
    const int64_t count = int64_t(timecodeStart) + loadedFrame;
    // The sum is made in 64 bits so that it cannot overflow: a start of 2147483647 plus frame 1
    // exceeds INT_MAX, and the timecode becomes 1.
    setTimecode(ticket, count < INT_MIN || count > INT_MAX ? loadedFrame : int(count), frameRate);
    auto sdi = std::make_shared<SDITicketSection>();
    // This copy shares the bytes until one side writes to them.
    sdi->frame = frameData;
    sdi->codec = metadataCodec;
    ticket.addSection(sdi);
    error = sdi->decode(ticket, outputDimensions().layout);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    if (calibrationDatabase) {
        if (const auto origin = ticket.get<OriginTicketSection>()) {
            origin->calibrationFile = calibrationDatabase->calibrationFileName(ticket).toLocal8Bit().toStdString();
        }
    }
    // An incomplete ticket submits no job, so its frame must be completed here.
    if (ticket.incomplete) {
        frame->ticket() = ticket;
        frame->hostData();
        frame->writeDone(true);
        return ReadResult{QString(), true};
    }
    // finish drops the engine, so a later read has to fetch it again.
    if (!decodeEngine) {
        decodeEngine = CmptoEngine::instance();
    }
    auto job = std::make_unique<CmptoDecodeJob>(ticket, frame);
    job->section = ticket.get<J2KTicketSection>();
    decodeEngine->decode(std::move(job));
    return ReadResult{QString(), true};
}

void SdiReaderBase::finish()
{
    decodeEngine.reset();
    j2iEngine.reset();
}
