/*
 * Checks Ticket as the record that travels with a frame: failure reporting, named sections,
 * latency checkpoints, text forms and trace id. Copies of a ticket have separate section maps but
 * point to the same sections, and several tests depend on that sharing. Small section classes and
 * a recording error handler make the effects visible. Tests of debug output swap in a process-wide
 * Qt message handler that fills debugLines, so they clear the list first and restore the previous
 * handler before checking.
 */
#include "Ticket.h"
#include "ErrorMessage.h"
#include "LatencyTicketSection.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

// The string from name is the key under which a ticket stores the section, and it must match
// staticName for a lookup by type to find it.
class J2KTicketSection : public TicketSectionBase
{
public:
    static std::string staticName() { return "J2KTicketSection"; }
    std::string name() const override { return staticName(); }
    std::shared_ptr<TicketSectionBase> clone() const override { return std::make_shared<J2KTicketSection>(*this); }
    int value = 0;
};

class SdiMetadataTicketSection : public TicketSectionBase
{
public:
    static std::string staticName() { return "SdiMetadataTicketSection"; }
    std::string name() const override { return staticName(); }
    std::shared_ptr<TicketSectionBase> clone() const override
    {
        return std::make_shared<SdiMetadataTicketSection>(*this);
    }
};

// Claims the J2K section's name while being another class.
class ImpostorSection : public TicketSectionBase
{
public:
    // Makes the lookup by name succeed while the class check fails, which is the case that
    // separates has from get.
    std::string name() const override { return J2KTicketSection::staticName(); }
    std::shared_ptr<TicketSectionBase> clone() const override { return std::make_shared<ImpostorSection>(*this); }
};

struct RecordingHandler : Ticket::ErrorHandler
{
    bool ticketFailed(Ticket& ticket, int code, std::string message) override
    {
        // Keeps the ticket's address, not a copy, so a test can check identity; the pointer is
        // good only while that ticket lives.
        calls.push_back({&ticket, code, message});
        return answer;
    }
    struct Call
    {
        Ticket* ticket;
        int code;
        std::string message;
    };
    std::vector<Call> calls;
    bool answer = true;
};

std::string address(const Ticket& ticket)
{
    std::ostringstream stream;
    // The cast to a void pointer selects the stream's address format, the one expected inside a
    // printed ticket.
    stream << static_cast<const void*>(&ticket);
    return stream.str();
}

std::string printed(const Ticket& ticket)
{
    std::ostringstream stream;
    stream << ticket;
    return stream.str();
}

std::vector<std::string> checkpointNames(const LatencyTicketSection& section)
{
    std::vector<std::string> names;
    for (const auto& checkpoint : section.checkpoints()) {
        names.push_back(checkpoint.name);
    }
    return names;
}

// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own.
QStringList debugLines;

void keepDebugLine(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other message types are dropped, so an unrelated warning cannot upset the line counts.
    if (type == QtDebugMsg) {
        debugLines << message;
    }
}

} // namespace

TEST(Ticket, FailWithEmptyMessageSaysErrorAndCodeAndReturnsTheHandlersAnswer)
{
    for (const bool answer : {true, false}) {
        // Handler and ticket are new in each round, so the call count starts from zero for both
        // answers.
        RecordingHandler handler;
        handler.answer = answer;
        Ticket ticket;
        ticket.errorHandler = &handler;
        EXPECT_EQ(ticket.fail(-2, std::string()), answer);
        EXPECT_EQ(ticket.errorText, "Error: -2");
        ASSERT_EQ(handler.calls.size(), 1u);
        EXPECT_EQ(handler.calls[0].ticket, &ticket);
        EXPECT_EQ(handler.calls[0].code, -2);
        EXPECT_EQ(handler.calls[0].message, "Error: -2");
    }
}

TEST(Ticket, FailWithoutHandlerWritesOneUnterminatedLineToStderrAndStops)
{
    Ticket ticket;
    ticket.clipName = "clip.mov";
    const std::string form = printed(ticket);
    testing::internal::CaptureStderr();
    const bool goOn = ticket.fail(-1, "boom");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(goOn);
    EXPECT_EQ(ticket.errorText, "boom");
    // Code and message follow each other with no separator and no newline, so -1 and "boom" come
    // out as "-1boom".
    EXPECT_EQ(written, "Processing " + form + " failed: -1boom");
}

TEST(Ticket, FailWithLogsTheFormattedMessageAndFailsWithItsText)
{
    RecordingHandler handler;
    Ticket ticket;
    ticket.errorHandler = &handler;
    ErrorMessage message(QStringLiteral("clEnqueueReadBuffer failed: %1"));
    // Fills the %1 placeholder, so the text that reaches errorText and the handler ends in "-5".
    message.arg(-5);
    EXPECT_TRUE(ticket.failWith(-1, message));
    EXPECT_EQ(ticket.errorText, "clEnqueueReadBuffer failed: -5");
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].code, -1);
}

TEST(Ticket, SectionOfTheSameNameReplacesTheOldOne)
{
    Ticket ticket;
    auto first = std::make_shared<J2KTicketSection>();
    auto second = std::make_shared<J2KTicketSection>();
    ticket.addSection(first);
    ticket.addSection(second);
    EXPECT_EQ(ticket.sections.size(), 1u);
    // Compares pointers, not contents: the later section object itself must be the one stored.
    EXPECT_EQ(ticket.get<J2KTicketSection>(), second);
}

TEST(Ticket, GetGivesEmptyPointerForMissingSectionAndForAnotherClassUnderItsName)
{
    Ticket ticket;
    EXPECT_FALSE(ticket.has<J2KTicketSection>());
    EXPECT_EQ(ticket.get<J2KTicketSection>(), nullptr);

    ticket.addSection(std::make_shared<ImpostorSection>());
    // Only the name counts for has, while get also requires the class to match. A true result from
    // has therefore does not promise a usable pointer from get.
    EXPECT_TRUE(ticket.has<J2KTicketSection>());
    EXPECT_EQ(ticket.get<J2KTicketSection>(), nullptr);
}

TEST(Ticket, RawSectionIsOwnedAndKnowsItsSharedSelf)
{
    Ticket ticket;
    // The ticket takes ownership of the raw pointer, so the caller must not delete it. It has to
    // end up in a shared_ptr, or shared_from_this below would throw.
    ticket.addSection(new SdiMetadataTicketSection);
    const auto section = ticket.get<SdiMetadataTicketSection>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->shared_from_this(), section);
}

TEST(Ticket, CopiesShareSectionsButNotTheirMaps)
{
    Ticket original;
    original.addSection(std::make_shared<J2KTicketSection>());
    Ticket copy = original;
    // Adds to the map of the copy alone; the original keeps just its J2K section.
    copy.addSection(std::make_shared<SdiMetadataTicketSection>());
    EXPECT_FALSE(original.has<SdiMetadataTicketSection>());
    EXPECT_TRUE(copy.has<SdiMetadataTicketSection>());

    // Written through the copy and read through the original, which works because both maps hold
    // the same section object.
    copy.get<J2KTicketSection>()->value = 42;
    EXPECT_EQ(original.get<J2KTicketSection>()->value, 42);

    // Going through a reference makes the next line a self-assignment, which must keep both
    // sections.
    Ticket& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.sections.size(), 2u);
}

TEST(Ticket, LatencyCheckpointWithoutLatencySectionChangesNothing)
{
    Ticket ticket;
    ticket.addSection(std::make_shared<J2KTicketSection>());
    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepDebugLine);
    ticket.latencyCheckpoint("postprocess start");
    // Passing true asks for a report, but with no latency section there is nothing to report and
    // no section may be created.
    ticket.latencyCheckpoint("Total", true);
    qInstallMessageHandler(previous);
    EXPECT_EQ(ticket.sections.size(), 1u);
    EXPECT_FALSE(ticket.has<LatencyTicketSection>());
    EXPECT_TRUE(debugLines.isEmpty());
}

TEST(Ticket, LatencyCheckpointsOfEveryCopyGoIntoTheSharedSectionInOrder)
{
    Ticket ticket;
    const auto section = std::make_shared<LatencyTicketSection>();
    ticket.addSection(section);
    ticket.latencyCheckpoint("decode ready");
    Ticket copy = ticket;
    copy.latencyCheckpoint("postprocess start");

    EXPECT_EQ(checkpointNames(*section), (std::vector<std::string>{"decode ready", "postprocess start"}));
    const auto recorded = section->checkpoints();
    EXPECT_GE(recorded[0].elapsed.count(), 0);
    // Checkpoints are kept in the order they were recorded, so elapsed times never decrease along
    // the list.
    EXPECT_LE(recorded[0].elapsed, recorded[1].elapsed);

    // A clone is a record of its own from then on.
    const auto clone = std::static_pointer_cast<LatencyTicketSection>(section->clone());
    clone->checkpoint("only in the clone", false);
    EXPECT_EQ(section->checkpoints().size(), 2u);
    EXPECT_EQ(checkpointNames(*clone).back(), "only in the clone");
}

TEST(Ticket, ReportingCheckpointWritesEveryCheckpointSoFarInOneDebugLine)
{
    Ticket ticket;
    ticket.addSection(std::make_shared<LatencyTicketSection>());
    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepDebugLine);
    ticket.latencyCheckpoint("texture delivered");
    ticket.latencyCheckpoint("texture active");
    // Only this call passes true, so three checkpoints give a single debug line that holds all of
    // them.
    ticket.latencyCheckpoint("Total", true);
    qInstallMessageHandler(previous);
    ASSERT_EQ(debugLines.size(), 1);
    const QString line = debugLines.front();
    EXPECT_TRUE(line.startsWith("Latency: texture delivered ")) << line.toStdString();
    EXPECT_LT(line.indexOf(" texture active "), line.indexOf(" Total ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" ms")) << line.toStdString();
}

TEST(Ticket, CopiesOnTwoThreadsRecordEveryCheckpoint)
{
    Ticket ticket;
    const auto section = std::make_shared<LatencyTicketSection>();
    ticket.addSection(section);
    constexpr int perThread = 500;
    // The ticket is taken by value, so each thread works on its own copy and the two meet only in
    // the shared latency section.
    auto record = [](Ticket copy, const std::string& name) {
        for (int i = 0; i < perThread; ++i) {
            copy.latencyCheckpoint(name);
        }
    };
    auto first = std::async(std::launch::async, record, ticket, "first");
    auto second = std::async(std::launch::async, record, ticket, "second");
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto names = checkpointNames(*section);
    // Two threads with 500 checkpoints each must give 1000 entries; an unguarded append could lose
    // some or corrupt the list.
    EXPECT_EQ(names.size(), 2u * perThread);
    EXPECT_EQ(std::count(names.begin(), names.end(), "first"), perThread);
}

TEST(Ticket, DefaultTicketPrintsItsDefaults)
{
    Ticket ticket;
    // With the string fields empty, just their separators remain: frame -1, generation and pts
    // 0.0, input kind 0, source id -1, and nothing after the colon because there are no sections.
    EXPECT_EQ(printed(ticket), "Ticket " + address(ticket) + "=/()@-1,0.0>0>-1:");
}

TEST(Ticket, PrintedFormListsEveryFieldAndSectionNamesInOrderWithoutSuffix)
{
    Ticket ticket;
    ticket.streamSpec = "v:0";
    ticket.deviceId = "PC00012345";
    ticket.clipName = "take.mov";
    ticket.frameNumber = 17;
    ticket.frameMissing = true;
    ticket.ptsGeneration = 3;
    ticket.pts = 400;
    ticket.inputKind = InputKind::MovPreview;
    ticket.sourceId = 6;
    // Added before the J2K section although it prints after it, which shows that the order comes
    // from the names and not from insertion.
    ticket.addSection(std::make_shared<SdiMetadataTicketSection>());
    ticket.addSection(std::make_shared<J2KTicketSection>());
    // Reads as stream/device(clip)@frame, with "!" for a missing frame, then generation.pts, input
    // kind and source id. MovPreview prints as its number 5, and section names lose their
    // "TicketSection" ending.
    EXPECT_EQ(printed(ticket), "Ticket " + address(ticket) + "=v:0/PC00012345(take.mov)@17!,3.400>5>6:J2K,SdiMetadata");
}

TEST(Ticket, DebugFormInsertsTheSameItemsOneByOne)
{
    Ticket ticket;
    ticket.frameNumber = 2;
    ticket.addSection(std::make_shared<J2KTicketSection>());
    QString text;
    QDebug(&text) << ticket;
    QString expectedAddress;
    // QDebug puts a space after the pointer, which is why the address is trimmed before it goes
    // into the expected text.
    QDebug(&expectedAddress) << static_cast<const void*>(&ticket);
    // Empty strings are insertions too, each followed by the stream's space.
    EXPECT_EQ(text.toStdString(), QStringLiteral("Ticket  %1 =  /  (  ) @ 2 , 0 . 0 > 0 > -1 : J2K ")
                                      .arg(expectedAddress.trimmed())
                                      .toStdString());
}

TEST(Ticket, TraceIdIsTheFrameNumberOrTheLowBitsOfTheAddress)
{
    Ticket ticket;
    ticket.frameNumber = 7;
    EXPECT_EQ(ticket.traceId(), 7u);
    ticket.frameNumber = -1;
    // The cast keeps only as many low bits as an unsigned int holds, so on a 64-bit platform the
    // upper half of the address is dropped.
    EXPECT_EQ(ticket.traceId(), static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(&ticket)));
}

TEST(InputKind, NamesFollowTheValues)
{
    // The position in this array is the numeric value of the kind, so inserting or reordering
    // kinds requires the same change here.
    const char* const names[] = {"Invalid",           "All", "Mov",          "Dpx",         "SolidColor", "MovPreview",
                                 "MovQuarterPreview", "Exr", "SphericalDpx", "SphericalExr"};
    for (int value = 0; value < 10; ++value) {
        EXPECT_STREQ(inputKindName(static_cast<InputKind>(value)), names[value]) << value;
    }
    // The first value past the end and a negative one both fall back to the name of value 0.
    EXPECT_STREQ(inputKindName(static_cast<InputKind>(10)), "Invalid");
    EXPECT_STREQ(inputKindName(static_cast<InputKind>(-1)), "Invalid");
}
