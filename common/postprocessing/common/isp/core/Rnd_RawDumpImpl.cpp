/*
 * Saves the ticket of a chosen stage as two files with a common base name, one with the raw pixel
 * bytes and one describing them in JSON. dump filters by stage and builds the name, writeDumpFiles
 * fetches the pixels from host memory, and openFile opens every file. The flag word passed down
 * decides whether an existing file is replaced or a new name is sought.
 */
#include "Rnd_RawDumpImpl.h"

#include "Exception.h"
#include "Format.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ImageJson.h"
#include "ImageSettings.h"
#include "Ticket.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace IxaIsp {

Rnd_RawDump::~Rnd_RawDump() = default;

Rnd_RawDumpImpl::Rnd_RawDumpImpl() = default;
Rnd_RawDumpImpl::~Rnd_RawDumpImpl() = default;

void Rnd_RawDumpImpl::setStages(const std::vector<std::string>& names)
{
    stages = std::set<std::string>(names.begin(), names.end());
}

void Rnd_RawDumpImpl::setDirectory(const std::string& newDirectory)
{
    directory = newDirectory;
}

void Rnd_RawDumpImpl::setKeepExisting(int keep)
{
    keepExisting = keep;
}

void Rnd_RawDumpImpl::dump(uint64_t stageIndex, const std::string& stage, const std::string& pin,
                           const std::shared_ptr<Ticket>& ticket)
{
    // With no stages set, this returns for every call.
    if (stages.count(stage) == 0) {
        return;
    }
    // Tested after the filter, so a stage nobody chose may pass an empty ticket.
    if (!ticket || !ticket->getImage()) {
        throw Exceptions::InvalidArg("Nothing to dump for stage %s", stage.c_str());
    }
    const Format& format = ticket->getImage()->getFormat();
    char index[32];
    std::snprintf(index, sizeof(index), "%03llu", static_cast<unsigned long long>(stageIndex));
    // Stage 7 named Gamma, pin Output and 1920x1080 pixels give 007_Gamma_Output_1920x1080_
    // followed by the data type and layout names. The padded index makes files sort in stage order
    // up to 999.
    std::string base = std::string(index) + "_" + stage + "_" + pin + "_" + std::to_string(format.width()) + "x" +
                       std::to_string(format.height()) + "_" + dataTypeName(format.dataType()) + "_" +
                       dataLayoutName(format.dataLayout());
    if (!directory.empty()) {
        base = directory + "/" + base;
    }
    // Zero writes to the exact name and replaces an earlier dump; nonzero leaves out FileKeepName,
    // so a free name is looked for.
    writeDumpFiles(ticket, base, keepExisting != 0 ? FileFlush : FileFlush | FileKeepName);
}

void Rnd_RawDumpImpl::writeDumpFiles(const std::shared_ptr<Ticket>& ticket, const std::string& baseName, int flags)
{
    const std::string base = baseName.empty() ? std::string("dump") : baseName;
    std::shared_ptr<Image> image = ticket->getImage();
    // Asks for the CPU context because the bytes are read through an ordinary pointer below.
    std::shared_ptr<ImageContext_Cpu> host = image->getContext<ImageContext_Cpu>();
    writeFile(base + ".bin", host->getData(), image->getSize(), flags | FileWrite);

    std::fstream stream;
    openFile(base + ".json", stream, flags | FileWrite);
    if (std::shared_ptr<ImageSettings> settings = ticket->getSettings()) {
        settings->exportJson(image->getFormat(), image->getFlags(), stream);
    } else {
        // A ticket without settings still records what the pixels are.
        nlohmann::json document;
        writeFormatJson(image->getFormat(), image->getFlags(), document["format"]);
        stream << document.dump(4) << '\n';
    }
    if (flags & FileFlush) {
        stream.flush();
    }
    stream.close();
}

// Opens the stream or throws, so callers can write without testing it.
void Rnd_RawDumpImpl::openFile(const std::string& path, std::fstream& stream, int flags)
{
    const std::string name = (flags & FileKeepName) ? path : uniqueFileName(path);
    std::ios_base::openmode mode = std::ios_base::binary;
    // Binary keeps the bytes unchanged. Without FileAppend an existing file is emptied.
    mode |= (flags & FileAppend) ? std::ios_base::app : std::ios_base::trunc;
    if (flags & FileWrite) {
        mode |= std::ios_base::out;
    } else if (flags & FileRead) {
        // Replaces the whole mode, since reading must not carry the truncate bit. FileWrite wins
        // if both flags are given.
        mode = std::ios_base::binary | std::ios_base::in;
    }
    stream.open(name, mode);
    if (!stream.is_open()) {
        throw Exceptions::InternalError("Unable to open %s", name.c_str());
    }
}

void Rnd_RawDumpImpl::writeFile(const std::string& path, const void* bytes, size_t count, int flags)
{
    std::fstream stream;
    openFile(path, stream, flags | FileWrite);
    stream.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (flags & FileFlush) {
        stream.flush();
    }
    stream.close();
}

std::string Rnd_RawDumpImpl::uniqueFileName(const std::string& path)
{
    // The extension is searched for in the file name only, so a dot in a folder name stays put.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // In out.d/frame the last dot lies before the slash, so the name has no extension and the
    // suffix goes at the end.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();

    auto exists = [](const std::string& name) {
        // A file counts as existing if it can be opened for reading.
        std::ifstream probe(name, std::ios_base::binary);
        return probe.is_open();
    };
    if (!exists(path)) {
        return path;
    }
    // If a.bin is taken, a_1.bin is tried, then a_2.bin, until one is free.
    for (unsigned long long n = 1;; ++n) {
        const std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (!exists(candidate)) {
            return candidate;
        }
    }
}

} // namespace IxaIsp
