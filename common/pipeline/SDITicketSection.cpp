/*
 * Turns one camera's share of an SDI frame into sections for the JPEG 2000 decoder. decode checks
 * the input, parses the metadata to find the ticket's camera block, and has extractCamera fill the
 * parts, either through the installed J2I engine or by reading chunk ranges with the codec. Both
 * sections join the ticket only at the end, so a failure on the way adds neither.
 */
#include "SDITicketSection.h"

#include "ErrorMessage.h"
#include "J2IEngine.h"
#include "J2KTicketSection.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("SDITicketSection", text);
}
} // namespace

std::shared_ptr<TicketSectionBase> SDITicketSection::clone() const
{
    return std::make_shared<SDITicketSection>(*this);
}

std::shared_ptr<SdiMetadataTicketSection> SDITicketSection::parseMetadata(Ticket& ticket, QString& error) const
{
    auto section = std::make_shared<SdiMetadataTicketSection>();
    // The codec is used unchecked here; decode tests it first, and a direct caller must do the
    // same.
    error = section->parse(codec->metadata(), ticket);
    return error.isEmpty() ? section : nullptr;
}

QString SDITicketSection::decode(Ticket& ticket, int planeLayout) const
{
    if (!codec) {
        return ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO, tr("Null SDI Data Frame provided")).warning();
    }
    if (frame.isEmpty()) {
        return ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO, tr("Null SDI Data provided")).warning();
    }
    if (!codec->isOpenForReading()) {
        return ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO, tr("SDI Data Frame not opened for reading")).warning();
    }
    QString error;
    std::shared_ptr<SdiMetadataTicketSection> metadata = parseMetadata(ticket, error);
    if (!metadata) {
        return error;
    }
    // Plane layout 7 has three parts, the others four. The new section has buffers of its own, so
    // resizing them below disturbs no other ticket.
    auto parts = std::make_shared<J2KTicketSection>(planeLayout == 7 ? 3 : 4);
    error = extractCamera(*parts, *metadata->cameraBlock, planeLayout);
    if (!error.isEmpty()) {
        return error;
    }
    // An empty part is no error: the ticket goes on, marked incomplete.
    for (int i = 0; i < parts->partCount; ++i) {
        if (parts->partSizes[i] == 0) {
            ticket.incomplete = true;
        }
    }
    ticket.addSection(parts);
    ticket.addSection(metadata);
    return QString();
}

QString SDITicketSection::extractCamera(J2KTicketSection& section, const SdiCameraBlock& camera, int planeLayout) const
{
    if (camera.codingMode() != 0) {
        J2IEngine* engine = J2IEngine::instance();
        // A missing engine counts as -1 and so fails like a conversion error, while 0 and -2 both
        // pass.
        const int result = engine ? engine->process(section, camera, codec, planeLayout) : -1;
        if (result != 0 && result != -2) {
            return tr("Failed to process J2I -> J2K");
        }
        return QString();
    }
    for (int i = 0; i < section.partCount && i < 4; ++i) {
        const auto location = SdiMetadata::partLocation(camera, planeLayout, i);
        const int first = location.first;
        const int count = location.second;
        // A range of four chunks or fewer counts as an absent part; its size of 0 is what makes
        // decode mark the ticket incomplete.
        if (count <= 4) {
            section.partSizes[i] = 0;
            continue;
        }
        // The range comes from the frame: it must lie inside the data chunks before anything
        // is sized from it.
        if (first < 0 || first + count > SdiMetadataCodec::dataChunkCount) {
            return tr("Could not read sub frame %1 from sdi frame: %2")
                .arg(i)
                .arg(int(SdiMetadataCodec::InvalidArgument));
        }
        const int size = count * SdiMetadataCodec::maxChunkBytes;
        section.parts[i]->resize(size);
        // The size is the full room for count chunks, set before the read and put back to 0 if the
        // read fails.
        section.partSizes[i] = size;
        const int result =
            codec->readSubFrame(reinterpret_cast<uint16_t*>(section.parts[i]->data()), size, first, count);
        if (result != 0 && result != -2) {
            section.partSizes[i] = 0;
            return tr("Could not read sub frame %1 from sdi frame: %2").arg(i).arg(result);
        }
    }
    return QString();
}
