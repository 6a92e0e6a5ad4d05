#pragma once

#include <QMutex>
#include <atomic>
#include <memory>
#include <string>

class CmptoEngine;
class J2KTicketSection;
class Ticket;
class WritableFrame;

// One camera image on its way through the decode engine: the code-streams and the frame they are
// decoded into. Made by the submitting reader and handed to CmptoEngine::decode; from then on the
// party whose finished part completes the count (the submitting thread for a failed start, else
// the engine's reader thread) completes the frame and deletes the job. mutex guards
// finishedParts, copiedParts and the frame's ticket, which both sides may fail.
class CmptoDecodeJob
{
public:
    // Copies ticket into the frame's own ticket when there is a frame; the section stays empty.
    CmptoDecodeJob(const Ticket& ticket, std::shared_ptr<WritableFrame> frame);
    ~CmptoDecodeJob();
    CmptoDecodeJob(const CmptoDecodeJob&) = delete;
    CmptoDecodeJob& operator=(const CmptoDecodeJob&) = delete;

    // Counts one finished part; true when that was the last of the section's parts.
    bool partDone();
    // Counts one part whose samples reached the frame.
    void partCopied();
    int copiedCount();
    // Fails the frame's ticket (nothing without a frame).
    void fail(int code, const std::string& message);

    // Jobs alive in the process, so that tests can tell each is released once.
    static int liveCount();

    std::shared_ptr<J2KTicketSection> section;
    std::shared_ptr<WritableFrame> frame;
    QMutex mutex;
    int finishedParts = 0;
    int copiedParts = 0;
    // The section's part count as the loader read it when the job started.
    int partCount = 0;
    // The engine the job was submitted to (set by CmptoEngine::decode), told of its release.
    CmptoEngine* engine = nullptr;

private:
    static std::atomic<int> alive;
};
