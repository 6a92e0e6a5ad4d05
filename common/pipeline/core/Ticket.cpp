/*
 * Implements the ticket's section table, its failure path and its printed forms. Sections are
 * stored by name, and latencyCheckpoint fetches one back through get. failWith logs and then goes
 * through fail, which records the error on the ticket before asking the handler whether the stage
 * goes on.
 */
#include "Ticket.h"

#include "ErrorMessage.h"
#include "LatencyTicketSection.h"

#include <QCoreApplication>
#include <iostream>

namespace {

// Sections are named after their class; the common suffix says nothing in a printed ticket.
constexpr std::size_t kSectionSuffixLength = 13; // "TicketSection"

std::string shortSectionName(const std::string& name)
{
    // "LatencyTicketSection" has 20 characters, so the first 7 remain: "Latency". A name under 13
    // characters is printed whole.
    return name.size() >= kSectionSuffixLength ? name.substr(0, name.size() - kSectionSuffixLength) : name;
}

} // namespace

void Ticket::addSection(const std::shared_ptr<TicketSectionBase>& section)
{
    if (!section) {
        return;
    }
    // Only this ticket's table changes; copies made earlier do not see the new section.
    sections[section->name()] = section;
}

void Ticket::addSection(TicketSectionBase* section)
{
    // A null pointer becomes an empty shared pointer, which the other overload drops.
    addSection(std::shared_ptr<TicketSectionBase>(section));
}

bool Ticket::fail(int code, std::string message)
{
    if (message.empty()) {
        message = QCoreApplication::translate("Ticket", "Error: %1").arg(code).toStdString();
    }
    // Set before the handler runs, so that it finds the failure on the ticket it is given.
    errorText = message;
    errorCode = code;
    if (errorHandler) {
        return errorHandler->ticketFailed(*this, code, message);
    }
    std::cerr << "Processing " << *this << " failed: " << code << message;
    return false;
}

bool Ticket::failWith(int code, const ErrorMessage& message)
{
    message.warning();
    return fail(code, message.text.toStdString());
}

void Ticket::latencyCheckpoint(const std::string& name, bool report)
{
    if (const auto section = get<LatencyTicketSection>()) {
        section->checkpoint(name, report);
    }
}

unsigned int Ticket::traceId() const
{
    // -1 marks a ticket without a frame number. The address stands in then, so a copy held
    // elsewhere is usually traced under another number.
    if (frameNumber != -1) {
        return static_cast<unsigned int>(frameNumber);
    }
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(this) & 0xffffffffu);
}

std::ostream& operator<<(std::ostream& stream, const Ticket& ticket)
{
    // Frame 12, missing, with generation 1 and pts 3600 prints as "@12!,1.3600>".
    stream << "Ticket " << static_cast<const void*>(&ticket) << "=" << ticket.streamSpec << "/" << ticket.deviceId
           << "(" << ticket.clipName << ")"
           << "@" << ticket.frameNumber << (ticket.frameMissing ? "!" : "") << "," << ticket.ptsGeneration << "."
           << ticket.pts << ">" << static_cast<std::int32_t>(ticket.inputKind) << ">" << ticket.sourceId << ":";
    bool first = true;
    for (const auto& entry : ticket.sections) {
        if (!first) {
            stream << ",";
        }
        first = false;
        stream << shortSectionName(entry.first);
    }
    return stream;
}

QDebug operator<<(QDebug debug, const Ticket& ticket)
{
    // The parts keep the order of the ostream form, but QDebug by default puts spaces between
    // them.
    debug << "Ticket " << static_cast<const void*>(&ticket) << "=" << ticket.streamSpec.c_str() << "/"
          << ticket.deviceId.c_str() << "(" << ticket.clipName.c_str() << ")"
          << "@" << ticket.frameNumber;
    if (ticket.frameMissing) {
        debug << "!";
    }
    debug << "," << ticket.ptsGeneration << "." << ticket.pts << ">" << static_cast<std::int32_t>(ticket.inputKind)
          << ">" << ticket.sourceId << ":";
    bool first = true;
    for (const auto& entry : ticket.sections) {
        if (!first) {
            debug << ",";
        }
        first = false;
        debug << shortSectionName(entry.first).c_str();
    }
    return debug;
}
