#pragma once

#include "InputKind.h"
#include "TicketSectionBase.h"

#include <QDebug>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

class ErrorMessage;

// The per-frame work item of every pipe. A ticket has no lock: one thread owns a copy at a time
// (a stage copies it from the pipe head or its input frame and copies it into its output frame).
// Copies share their sections; the error handler is called on the failing stage's thread.
class Ticket
{
public:
    // Implemented by whoever submits tickets. true lets the failing stage go on and pass the
    // failed ticket down the pipe, false makes it stop. Called from any stage thread.
    class ErrorHandler
    {
    public:
        virtual bool ticketFailed(Ticket& ticket, int code, std::string message) = 0;

    protected:
        ~ErrorHandler() = default;
    };

    // Failure codes passed to fail().
    static constexpr int ProcessingFailed = -1;
    static constexpr int Discarded = -2;
    static constexpr int DecodingFailed = -3;

    Ticket() = default;
    Ticket(const Ticket& other) = default;
    Ticket& operator=(const Ticket& other) = default;
    ~Ticket() = default;

    // Stores the section under its name, replacing one already stored under that name.
    void addSection(const std::shared_ptr<TicketSectionBase>& section);
    // Takes ownership of a newly allocated section.
    void addSection(TicketSectionBase* section);

    template <class T>
    bool has() const
    {
        return sections.find(T::staticName()) != sections.end();
    }

    // The section of class T, or an empty pointer when there is none or the stored one is of another class.
    template <class T>
    std::shared_ptr<T> get() const
    {
        const auto it = sections.find(T::staticName());
        if (it == sections.end()) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<T>(it->second);
    }

    // Records the failure and hands it to the error handler; without one it is written to stderr
    // and the answer is false. An empty message becomes "Error: <code>".
    bool fail(int code, std::string message);
    // Logs the message with its source context, then fails with its text.
    bool failWith(int code, const ErrorMessage& message);

    // Records the named checkpoint in the ticket's LatencyTicketSection when it has one; a ticket
    // without one is not being measured and nothing happens. With report the section also writes
    // what it has recorded.
    void latencyCheckpoint(const std::string& name, bool report = false);

    // The number tracing names the ticket by: frameNumber, or the low 32 bits of the ticket's address.
    unsigned int traceId() const;

    std::string clipName;
    std::string deviceId;
    std::int32_t frameNumber = -1;
    bool frameMissing = false;
    std::string streamSpec;
    std::int32_t sourceId = -1;
    std::int32_t sequenceNumber = -1;
    std::int32_t poolSequenceNumber = -1;
    std::string errorText;
    // The code of the failure that errorText tells of (fail()); 0 while the ticket has not failed
    // through fail().
    int errorCode = 0;
    ErrorHandler* errorHandler = nullptr; // not owned
    InputKind inputKind = InputKind::Invalid;
    std::uint32_t centreShift = 0;
    std::int64_t ptsGeneration = 0;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    std::int64_t timeScale = 0;
    std::array<std::uint8_t, 4> timecode{{0, 0, 0, 0}}; // hours, minutes, seconds, frames
    bool incomplete = false;
    bool isHistoryFrame = false;
    bool isFutureFrame = false;
    std::map<std::string, std::shared_ptr<TicketSectionBase>> sections;
};

std::ostream& operator<<(std::ostream& stream, const Ticket& ticket);
QDebug operator<<(QDebug debug, const Ticket& ticket);
