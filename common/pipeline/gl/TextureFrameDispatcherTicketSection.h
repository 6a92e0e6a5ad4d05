#pragma once

#include "ReadableTextureFrame.h"
#include "TicketSectionBase.h"

#include <QList>
#include <QMap>
#include <memory>

// Collects the frames of one source picture, one per selected camera, into a frame set. One
// section is shared by the ticket copies of its picture; it is touched only on the thread that
// dispatches its frames (the dispatcher serialises that), so it takes no lock.
class TextureFrameDispatcherTicketSection : public TicketSectionBase
{
public:
    // The frames of one picture by sourceId, in ascending camera order. Whoever receives a set
    // owns it and returns each frame with readDone.
    using FrameSet = QMap<int, std::shared_ptr<ReadableTextureFrame>>;

    // Receiver of complete sets.
    class Target
    {
    public:
        virtual void deliver(FrameSet& set) = 0;

    protected:
        ~Target() = default;
    };

    TextureFrameDispatcherTicketSection(const QList<int>& sources, Target* defaultTarget);
    TextureFrameDispatcherTicketSection(const TextureFrameDispatcherTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "TextureFrameDispatcherTicketSection"; }

    // Files the frame under its camera; when that completes the set, delivers it to target (or
    // defaultTarget when target is null) and answers true. A section delivers at most once.
    bool addFrame(const std::shared_ptr<ReadableTextureFrame>& frame, Target* target);
    // Fills an empty set when every expected camera has a frame and all their tickets describe
    // the same picture.
    bool collectFrameSet(FrameSet& set);

    bool isDelivered() const { return delivered; }

    QList<int> sources;
    Target* defaultTarget = nullptr; // not owned
    QMap<int, std::weak_ptr<ReadableTextureFrame>> frames;

private:
    bool delivered = false;
};
