/*
 * Keeps strong references to frames while their pictures are incomplete. Each add finds or makes
 * the picture's entry, stores the frame, then lets the section decide whether the set is complete.
 * Entries leave by delivery, by overflow, by a newer picture arriving or by releaseAll; on each of
 * these paths every frame must get readDone once, from here or from whoever takes the set.
 */
#include "PendingFrameSets.h"

#include "Ticket.h"

#include <algorithm>

PendingFrameSets::PendingFrameSets(size_t limit)
    : limit(std::max<size_t>(limit, 1))
{
}

PendingFrameSets::~PendingFrameSets()
{
    releaseAll();
}

void PendingFrameSets::giveBack(Entry& entry)
{
    for (const auto& frame : qAsConst(entry.frames)) {
        frame->readDone();
    }
    entry.frames.clear();
}

void PendingFrameSets::releaseAll()
{
    // The list is emptied before any readDone runs, so the object already counts as holding
    // nothing while frames go back.
    std::vector<Entry> held;
    held.swap(entries);
    for (Entry& entry : held) {
        giveBack(entry);
    }
}

size_t PendingFrameSets::heldFrameCount() const
{
    size_t count = 0;
    for (const Entry& entry : entries) {
        count += static_cast<size_t>(entry.frames.size());
    }
    return count;
}

void PendingFrameSets::add(const std::shared_ptr<Section>& section, const std::shared_ptr<ReadableTextureFrame>& frame,
                           Section::Target* target)
{
    const Ticket& ticket = frame->ticket();
    const int source = ticket.sourceId;
    if (section->isDelivered() || !section->sources.contains(source)) {
        frame->readDone();
        return;
    }
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.section == section; });
    if (it == entries.end()) {
        if (entries.size() >= limit) {
            giveBack(entries.front());
            entries.erase(entries.begin());
        }
        // INT32_MAX means no sequence number is known yet; such an entry is never older than
        // another.
        entries.push_back(Entry{section, {}, INT32_MAX});
        it = entries.end() - 1;
    }
    // Null when this camera had no frame yet; otherwise this keeps the old frame alive until it is
    // returned below.
    std::shared_ptr<ReadableTextureFrame> replaced = it->frames.value(source);
    it->frames.insert(source, frame);
    // History frames and negative numbers do not date the picture.
    if (!ticket.isHistoryFrame && ticket.sequenceNumber >= 0) {
        it->key = std::min(it->key, ticket.sequenceNumber);
    }
    // Copied now because the entry may be erased before the key is used.
    const int32_t key = it->key;
    const bool delivered = section->addFrame(frame, target);
    if (replaced && replaced != frame) {
        replaced->readDone();
    }
    // The set's frames were handed on or returned by addFrame, so the entry goes without another
    // readDone.
    if (delivered) {
        entries.erase(
            std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.section == section; }));
    }
    if (key != INT32_MAX) {
        giveUpOlderThan(key);
    }
}

void PendingFrameSets::giveUpOlderThan(int32_t key)
{
    for (auto older = entries.begin(); older != entries.end();) {
        // With keys 5, 6 and 7 held, a frame of picture 6 gives up 5 only.
        if (older->key < key) {
            giveBack(*older);
            older = entries.erase(older);
        } else {
            ++older;
        }
    }
}
