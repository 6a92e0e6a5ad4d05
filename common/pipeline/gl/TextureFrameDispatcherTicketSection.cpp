/*
 * Decides when the frames of one picture form a complete set and passes that set on once. Frames
 * are held weakly here, so someone else must keep them alive until delivery; collecting turns them
 * into strong references, which the receiver then takes over.
 */
#include "TextureFrameDispatcherTicketSection.h"

#include "Ticket.h"

TextureFrameDispatcherTicketSection::TextureFrameDispatcherTicketSection(const QList<int>& sources,
                                                                         Target* defaultTarget)
    : sources(sources)
    , defaultTarget(defaultTarget)
{
}

std::shared_ptr<TicketSectionBase> TextureFrameDispatcherTicketSection::clone() const
{
    // The copy takes along the filed frames and the delivered flag, and changes separately
    // afterwards.
    return std::make_shared<TextureFrameDispatcherTicketSection>(*this);
}

bool TextureFrameDispatcherTicketSection::addFrame(const std::shared_ptr<ReadableTextureFrame>& frame, Target* target)
{
    // A second frame of the same camera replaces the first, so the size counts cameras, not
    // frames. With sources 0 and 2, one frame gives size 1 and waits; the other camera's frame
    // gives 2 and goes on to the check.
    frames[frame->ticket().sourceId] = frame;
    if (delivered || frames.size() != sources.size()) {
        return false;
    }
    FrameSet set;
    // A mismatch leaves delivered false, so a replacing frame can still complete the set.
    if (!collectFrameSet(set)) {
        return false;
    }
    // Set before deliver, so a call back into this section already sees it as delivered.
    delivered = true;
    Target* receiver = target ? target : defaultTarget;
    if (receiver) {
        receiver->deliver(set);
    } else {
        // With no receiver nobody else would return the frames.
        for (const auto& member : qAsConst(set)) {
            member->readDone();
        }
    }
    return true;
}

bool TextureFrameDispatcherTicketSection::collectFrameSet(FrameSet& set)
{
    // Equal counts are not enough, as a frame may have come from an unexpected camera.
    for (int source : qAsConst(sources)) {
        if (!frames.contains(source)) {
            return false;
        }
    }
    // An empty source list passes the loop above, and first() needs a non-empty map.
    if (frames.isEmpty()) {
        return false;
    }
    const std::shared_ptr<ReadableTextureFrame> first = frames.first().lock();
    if (!first) {
        return false;
    }
    const Ticket& reference = first->ticket();
    FrameSet collected;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        std::shared_ptr<ReadableTextureFrame> frame = it.value().lock();
        if (!frame) {
            return false;
        }
        const Ticket& ticket = frame->ticket();
        // An empty device id on either side matches any other.
        const bool deviceMatches =
            ticket.deviceId == reference.deviceId || ticket.deviceId.empty() || reference.deviceId.empty();
        if (!deviceMatches || ticket.streamSpec != reference.streamSpec ||
            ticket.frameNumber != reference.frameNumber || ticket.ptsGeneration != reference.ptsGeneration ||
            ticket.pts != reference.pts) {
            return false;
        }
        collected.insert(ticket.sourceId, frame);
    }
    // Assigned only on success, so a failed attempt leaves the caller's set untouched.
    set = collected;
    return true;
}
