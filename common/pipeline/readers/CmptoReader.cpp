/*
 * Turns a ticket into a decode job through a chain of fallbacks. An SDI section is decoded first,
 * then a J2K section is looked up, and without one the four plane files of the frame are loaded
 * into a new section. The filled job is moved to the engine, which from then on owns it. A ticket
 * that is incomplete or whose SDI data fail to decode still completes its frame, but a plane file
 * that fails to load ends the read with an error before the engine sees the job. The sizes in
 * sequenceSizes carry over from read to read.
 */
#include "CmptoReader.h"

#include "CmptoDecodeJob.h"
#include "CmptoEngine.h"
#include "ErrorMessage.h"
#include "J2IConversionEngine.h"
#include "J2KTicketSection.h"
#include "J2kDecoder.h"
#include "ReadersLogging.h"
#include "SDITicketSection.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <limits>

namespace {

// Bounds both the finished name and the field width, so a pattern with a huge width is refused
// before the padding is built.
constexpr size_t maxNameBytes = 1023;
// The sequences whose sizes a reader keeps at most.
constexpr size_t maxSequences = 64;
// The index of a name is the part number its file is loaded into, so the order matters.
const char* const planeNames[4] = {"B1", "G1", "G2", "R1"};

// Completes a frame without writing samples into it. The ticket is assigned first because
// writeDone ends the writing.
void deliverUnread(const Ticket& ticket, const std::shared_ptr<WritableFrame>& frame)
{
    frame->ticket() = ticket;
    frame->hostData();
    frame->writeDone(true);
}

} // namespace

CmptoReader::CmptoReader()
    : engine(CmptoEngine::instance())
    , j2iEngine(J2IConversionEngine::instance())
{
}

CmptoReader::~CmptoReader() = default;

bool CmptoReader::canRead(const Ticket& ticket)
{
    // Matches only at the end of the name and only in lower case: "a_%s_%04d.j2k" passes, "a.J2K"
    // does not.
    static const QRegularExpression plane(QStringLiteral("(\\.j2k|\\.jpc)$"));
    return ticket.has<J2KTicketSection>() || ticket.has<SDITicketSection>() ||
           plane.match(QString::fromStdString(ticket.clipName)).hasMatch();
}

ReadResult CmptoReader::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    // This must come before the checks below, because decode is given the ticket itself and they
    // look at the ticket as it leaves it.
    if (const auto sdi = ticket.get<SDITicketSection>()) {
        if (!sdi->decode(ticket, outputDimensions().layout).isEmpty()) {
            qCDebug(lcReaders) << "Ignoring ticket";
            deliverUnread(ticket, frame);
            return ReadResult{QString(), true};
        }
    }
    if (ticket.incomplete) {
        deliverUnread(ticket, frame);
        return ReadResult{QString(), true};
    }
    auto job = std::make_unique<CmptoDecodeJob>(ticket, frame);
    job->section = ticket.get<J2KTicketSection>();
    if (!job->section) {
        // A recorded clip brings no section, so the job gets its own, filled from disk. One
        // missing plane fails the whole frame.
        job->section = std::make_shared<J2KTicketSection>();
        for (int part = 0; part < 4; ++part) {
            if (!loadPlaneFile(ticket, *job, planeNames[part], part)) {
                return toResult(ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                             QCoreApplication::translate("CmptoReader", "Failed to load ticket"))
                                    .warning());
            }
        }
    }
    // finish() drops the engine, so a read after it has to fetch the shared one again.
    if (!engine) {
        engine = CmptoEngine::instance();
    }
    engine->decode(std::move(job));
    return ReadResult{QString(), true};
}

void CmptoReader::finish()
{
    engine.reset();
    j2iEngine.reset();
}

// Gives true for a file that is empty or whose header cannot be parsed, since only reading errors
// and a differing image size are failures here. Neither of those two files leaves a size in
// sequenceSizes.
bool CmptoReader::loadPlaneFile(const Ticket& ticket, CmptoDecodeJob& job, const char* plane, int part)
{
    std::string name;
    if (part < 0 || part > 3 || !planeFileName(ticket.clipName, plane, ticket.frameNumber, name)) {
        return false;
    }
    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    QByteArray& bytes = *job.section->parts[size_t(part)];
    // A part buffer holds at most 2 GiB; a plane file is a few hundred kilobytes.
    if (size < 0 || size > std::numeric_limits<int>::max()) {
        return false;
    }
    // The buffer below is only ever grown, so it may be longer than the file. The valid length is
    // this value, not bytes.size().
    job.section->partSizes[size_t(part)] = size;
    if (bytes.size() < size) {
        bytes.resize(int(size));
    }
    if (size > 0 && file.read(bytes.data(), size) != size) {
        return false;
    }
    // What is not a code-stream at all is the engine's to refuse.
    cmpto_j2k_dec_img_info info{};
    if (size == 0 || cmpto_j2k_dec_cstream_get_img_info(bytes.constData(), size_t(size), &info) != 0) {
        return true;
    }
    const ImageSize declared{info.width, info.height};
    // A full map is emptied as a whole when a new sequence arrives, and each sequence then takes
    // its size from the next file loaded. A sequence already in the map does not trigger this.
    if (sequenceSizes.size() >= maxSequences && !sequenceSizes.count(ticket.clipName)) {
        sequenceSizes.clear();
    }
    // emplace keeps an existing entry, so this is the size of the earliest file. The key is the
    // unfilled pattern, which the four planes share: if B1 was 2048 x 1080, a G1 of 2048 x 1088 is
    // refused.
    const auto first = sequenceSizes.emplace(ticket.clipName, declared).first->second;
    if (first != declared) {
        qCWarning(lcReaders).noquote() << "Plane file" << QString::fromStdString(name) << "is" << declared.width << "x"
                                       << declared.height << "samples, its sequence" << first.width << "x"
                                       << first.height;
        return false;
    }
    return true;
}

// Walks the pattern once, with two flags enforcing the order plane, then frame. With
// "a_%s_%04d.j2k", plane G1 and frame 7 the name is "a_G1_0007.j2k". A "%%" is refused like any
// other conversion.
bool CmptoReader::planeFileName(const std::string& pattern, const char* plane, int frameIndex, std::string& name)
{
    name.clear();
    bool planeDone = false;
    bool frameDone = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            name += c;
            continue;
        }
        ++i;
        if (i < pattern.size() && pattern[i] == 's' && !planeDone && !frameDone) {
            name += plane;
            planeDone = true;
            continue;
        }
        if (!planeDone || frameDone) {
            return false;
        }
        const bool zeroFill = i < pattern.size() && pattern[i] == '0';
        if (zeroFill) {
            ++i;
        }
        size_t width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
            width = width * 10 + size_t(pattern[i] - '0');
            // Tested at each digit, so width cannot overflow however many digits follow.
            if (width > maxNameBytes) {
                return false;
            }
            ++i;
        }
        if (i >= pattern.size() || pattern[i] != 'd') {
            return false;
        }
        // Widened first, because negating the smallest int would overflow.
        const long long value = frameIndex;
        std::string digits = std::to_string(value < 0 ? -value : value);
        const std::string sign = value < 0 ? "-" : "";
        const size_t used = sign.size() + digits.size();
        const size_t fill = width > used ? width - used : 0;
        // Zeros go between sign and digits, spaces before the sign: for -7 and width 4, used is 2
        // and fill is 2, giving "-007" or "  -7".
        name += zeroFill ? sign + std::string(fill, '0') + digits : std::string(fill, ' ') + sign + digits;
        frameDone = true;
        if (name.size() > maxNameBytes) {
            return false;
        }
    }
    return planeDone && frameDone && name.size() <= maxNameBytes;
}
