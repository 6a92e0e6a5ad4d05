#pragma once

#include "TextureFrameDispatcherTicketSection.h"

#include <QMap>
#include <cstdint>
#include <memory>
#include <vector>

// The frames a dispatcher has filed into sections whose sets are not complete yet. A section
// holds its frames only weakly and the pools keep no frame they lent out, so these references
// keep them alive until the set is delivered; a picture that can no longer complete gives its
// frames back with readDone, so the pools never run dry. Used by one dispatcher under its mutex.
class PendingFrameSets
{
public:
    using Section = TextureFrameDispatcherTicketSection;

    // Pictures kept waiting at most; the oldest is given up beyond that.
    explicit PendingFrameSets(size_t limit = 16);
    PendingFrameSets(const PendingFrameSets&) = delete;
    PendingFrameSets& operator=(const PendingFrameSets&) = delete;
    // Returns whatever is still held.
    ~PendingFrameSets();

    // Files the frame into its section and delivers the set when it completes. A frame that can
    // join no set (camera not expected, set already delivered, a later frame of the same camera
    // replacing it) goes back at once. Frames arrive in pool order, so once a frame of a later
    // picture has come, older pictures still incomplete will not complete and are given up.
    void add(const std::shared_ptr<Section>& section, const std::shared_ptr<ReadableTextureFrame>& frame,
             Section::Target* target);
    // Gives every held frame back.
    void releaseAll();

    size_t pendingCount() const { return entries.size(); }
    size_t heldFrameCount() const;

private:
    struct Entry
    {
        std::shared_ptr<Section> section;
        QMap<int, std::shared_ptr<ReadableTextureFrame>> frames;
        int32_t key = INT32_MAX;
    };
    static void giveBack(Entry& entry);
    void giveUpOlderThan(int32_t key);

    size_t limit;
    std::vector<Entry> entries;
};
