#include "ClipSelector.h"

#include "CancellationTicketSection.h"
#include "ErrorMessage.h"
#include "FramePool.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QCoreApplication>
#include <iostream>
#include <regex>

ClipSelector::MruReaderContainer::MruReaderContainer(size_t limit)
    : limit(limit)
{
}

Reader* ClipSelector::MruReaderContainer::find(const std::string& path)
{
    const auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : it->second->second.get();
}

void ClipSelector::MruReaderContainer::insert(const std::string& path, std::unique_ptr<Reader> reader)
{
    const auto it = byPath.find(path);
    if (it != byPath.end()) {
        entries.splice(entries.begin(), entries, it->second);
        if (reader) {
            entries.front().second = std::move(reader);
        }
        return;
    }
    entries.emplace_front(path, std::move(reader));
    byPath[path] = entries.begin();
    if (entries.size() > limit) {
        byPath.erase(entries.back().first);
        entries.pop_back();
    }
}

void ClipSelector::MruReaderContainer::clearReaders()
{
    byPath.clear();
    entries.clear();
}

void ClipSelector::MruReaderContainer::finishAll()
{
    for (auto& entry : entries) {
        if (entry.second) {
            entry.second->finish();
        }
    }
}

ClipSelector::ClipSelector(ReaderFactory factory)
    : factory(std::move(factory))
{
    registerWithOutputPool = false;
}

ClipSelector::~ClipSelector() = default;

int ClipSelector::readerKind(const Ticket& ticket)
{
    static const std::regex raw("/[0-9]$");
    static const std::regex exr("\\.exr$");
    static const std::regex still("\\.(dpx|tiff|png)$");
    static const std::regex sdi("\\.(ixaraw|ixaexb)$");
    static const std::regex j2k("\\.(j2k|jpc)$");
    static const std::regex mov("\\.mov$");
    const std::string& name = ticket.clipName;
    if (ticket.inputKind == InputKind::SolidColor) {
        return DummyKind;
    }
    if (std::regex_search(name, raw)) {
        return RawKind;
    }
    if (std::regex_search(name, exr)) {
        return ExrKind;
    }
    if (std::regex_search(name, still)) {
        return StillKind;
    }
    if (std::regex_search(name, sdi)) {
        return SdiFrameKind;
    }
    if (ticket.sections.count("J2KTicketSection") || ticket.sections.count("SDITicketSection") ||
        std::regex_search(name, j2k)) {
        return Jpeg2000Kind;
    }
    if (std::regex_search(name, mov)) {
        return MovKind;
    }
    return NoReader;
}

void ClipSelector::setOutputPool(const std::shared_ptr<FramePool>& pool, InputKind kind,
                                 const FramePool* sequenceKeyPool)
{
    outputPools[kind] = pool;
    sequenceKeys[kind] = sequenceKeyPool;
    if (pool) {
        pool->addWriter(this);
    }
}

std::shared_ptr<FramePool> ClipSelector::outputPool(InputKind kind) const
{
    const auto it = outputPools.find(kind);
    return it == outputPools.end() ? nullptr : it->second;
}

const void* ClipSelector::sequenceKey(InputKind kind) const
{
    const auto it = sequenceKeys.find(kind);
    return it == sequenceKeys.end() ? nullptr : it->second;
}

bool ClipSelector::takesSequenceNumber(InputKind kind) const
{
    return outOfSequence.count(kind) == 0;
}

ClipSelector::ReaderContainer* ClipSelector::container(InputKind kind) const
{
    const auto it = containers.find(kind);
    return it == containers.end() ? nullptr : it->second.get();
}

Reader* ClipSelector::readerFor(const Ticket& ticket, bool doNotCache)
{
    const int kind = readerKind(ticket);
    if (kind == NoReader) {
        return nullptr;
    }
    auto& slot = containers[ticket.inputKind];
    if (!slot) {
        slot = std::make_unique<MruReaderContainer>(kind == StillKind ? 8 : 2);
    }
    const bool shared = ticket.inputKind == InputKind::Exr || ticket.inputKind == InputKind::SphericalExr;
    const std::string key = shared ? std::string() : ticket.clipName;
    if (Reader* reader = slot->find(key)) {
        return reader;
    }
    std::unique_ptr<Reader> reader = factory ? factory(kind) : nullptr;
    if (!reader) {
        return nullptr;
    }
    if (auto pool = outputPool(ticket.inputKind)) {
        reader->Reader::outputPool = pool;
        reader->registerWithOutputPool = false;
    }
    reader->verbosity = verbosity;
    reader->calibrationDatabase = calibrationDatabase;
    Reader* result = reader.get();
    if (doNotCache) {
        uncached.push_back(std::move(reader));
    } else {
        slot->insert(key, std::move(reader));
    }
    return result;
}

ReadResult ClipSelector::failAndDeliver(Ticket& ticket, const QString& error,
                                        const std::shared_ptr<WritableFrame>& frame)
{
    const bool goOn = ticket.fail(Ticket::ProcessingFailed, error.toStdString());
    if (frame) {
        // A frame taken must be handed on, or its consumers wait for its number until an abort.
        deliverFrame(ticket, frame);
    }
    return ReadResult{QString(), goOn};
}

ReadResult ClipSelector::handleTicket(Ticket& ticket)
{
    std::shared_ptr<FramePool> pool = outputPool(ticket.inputKind);
    if (verbosity > 2) {
        std::cout << "ClipSelector::handleTicket" << ticket << " to " << (pool ? pool->name() : std::string())
                  << std::endl;
    }
    if (!pool) {
        // Nothing downstream can see this ticket; fail it so its submitter learns of it.
        const QString error = ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                           QCoreApplication::translate("ClipSelector", "No output pool for %1"))
                                  .arg(inputKindName(ticket.inputKind))
                                  .warning();
        return failAndDeliver(ticket, error, nullptr);
    }
    Reader* reader = readerFor(ticket, false);
    std::shared_ptr<WritableFrame> frame = pool->getFreeFrame(ticket.poolSequenceNumber);
    if (!frame) {
        return ReadResult{QString(), false};
    }
    // Work called off while it waited here is not read: it travels on failed, like a discarded one.
    CancellationTicketSection::failIfCancelled(ticket);
    if (!ticket.errorText.empty()) {
        // Already failed (discarded at the head, say): it travels on with its own error, whatever
        // its clip, and its error handler is not told a second time.
        deliverFrame(ticket, frame);
        return ReadResult{QString(), true};
    }
    if (!reader) {
        // An unknown clip fails its own ticket only; the frames of the other clips go on.
        const QString error = ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                           QCoreApplication::translate("ClipSelector", "No reader found"))
                                  .warning();
        return failAndDeliver(ticket, error, frame);
    }
    ReadResult result = reader->read(ticket, frame);
    if (result.error.isEmpty()) {
        return result;
    }
    // The failing reader is among them: the next ticket reopens its clip.
    if (ReaderContainer* readers = container(ticket.inputKind)) {
        readers->clearReaders();
    }
    return failAndDeliver(ticket, result.error, frame);
}

void ClipSelector::finish()
{
    for (auto& entry : containers) {
        entry.second->finishAll();
    }
    for (auto& entry : outputPools) {
        if (entry.second) {
            entry.second->writesCompleted(this);
        }
    }
}
