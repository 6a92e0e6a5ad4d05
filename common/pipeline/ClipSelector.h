#pragma once

#include "Reader.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class FramePool;

// The head stage of the preview pipe: for each ticket it picks the kind of reader that can make
// the frame, keeps one reader per clip (so an open file survives from frame to frame), takes a
// free frame of the output pool registered for the ticket's input kind and lets the reader fill
// it. Everything runs on the selector's thread; tickets arrive through its pipe head (own lock),
// frames leave through the pools. Pools and the factory are set by the owner before start.
class ClipSelector : public Reader
{
public:
    // The readers made so far for one input kind, by clip path; owns them.
    class ReaderContainer
    {
    public:
        virtual ~ReaderContainer() = default;
        virtual Reader* find(const std::string& path) = 0;
        virtual void insert(const std::string& path, std::unique_ptr<Reader> reader) = 0;
        virtual void clearReaders() = 0;
        virtual void finishAll() = 0;
    };

    // Holds the newest limit readers; inserting one more deletes the oldest.
    class MruReaderContainer : public ReaderContainer
    {
    public:
        explicit MruReaderContainer(size_t limit);
        Reader* find(const std::string& path) override;
        void insert(const std::string& path, std::unique_ptr<Reader> reader) override;
        void clearReaders() override;
        void finishAll() override;
        size_t size() const { return entries.size(); }

    private:
        using Entry = std::pair<std::string, std::unique_ptr<Reader>>;
        size_t limit;
        std::list<Entry> entries; // newest first
        std::map<std::string, std::list<Entry>::iterator> byPath;
    };

    // Reader kinds, as readerKind gives them.
    enum Kind
    {
        RawKind = 0,
        StillKind = 1,
        Jpeg2000Kind = 2,
        MovKind = 3,
        SdiFrameKind = 4,
        ExrKind = 5,
        DummyKind = 6,
        NoReader = 7,
    };
    // Makes the reader of a kind (the media readers); null when the kind is not available.
    using ReaderFactory = std::function<std::unique_ptr<Reader>(int kind)>;

    explicit ClipSelector(ReaderFactory factory = {});
    ~ClipSelector() override;

    static int readerKind(const Ticket& ticket);

    // Frames of kind go to pool; tickets of kind are numbered in the sequence of sequenceKeyPool.
    void setOutputPool(const std::shared_ptr<FramePool>& pool, InputKind kind, const FramePool* sequenceKeyPool);
    // The sets of the kind's pictures are not put in order with the others (they go to their
    // receiver straight from their output): its tickets take no number in the pipe's sequence, so
    // that the others never wait for them. Before start.
    void setOutOfSequence(InputKind kind) { outOfSequence.insert(kind); }
    std::shared_ptr<FramePool> outputPool(InputKind kind) const;
    // The cached reader for the ticket's clip, made on first use; null when no reader fits.
    Reader* readerFor(const Ticket& ticket, bool doNotCache);
    ReaderContainer* container(InputKind kind) const;

    ReadResult handleTicket(Ticket& ticket) override;
    void finish() override;

protected:
    const void* sequenceKey(InputKind kind) const override;
    bool takesSequenceNumber(InputKind kind) const override;

private:
    // Fails the ticket with -1 and hands it on in a frame of its kind, so that order and counts
    // hold downstream; the answer says whether the loop goes on.
    ReadResult failAndDeliver(Ticket& ticket, const QString& error, const std::shared_ptr<WritableFrame>& frame);

    ReaderFactory factory;
    std::map<InputKind, std::unique_ptr<ReaderContainer>> containers;
    std::map<InputKind, std::shared_ptr<FramePool>> outputPools;
    std::map<InputKind, const FramePool*> sequenceKeys;
    std::set<InputKind> outOfSequence;
    // Readers made without caching, kept until the selector goes.
    std::list<std::unique_ptr<Reader>> uncached;
};
