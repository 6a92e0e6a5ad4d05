#include "CancellationTicketSection.h"
#include "Ticket.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the failures handed to it.
class FailureRecorder : public Ticket::ErrorHandler
{
public:
    bool ticketFailed(Ticket&, int code, std::string message) override
    {
        failures.push_back({code, message});
        return true;
    }
    std::vector<std::pair<int, std::string>> failures;
};

Ticket cancellableTicket(const std::shared_ptr<CancellationTicketSection>& section, FailureRecorder* handler)
{
    Ticket ticket;
    ticket.errorHandler = handler;
    if (section) {
        ticket.addSection(section);
    }
    return ticket;
}

TEST(CancellationTicketSection, CallingOffReachesEveryTicketOfTheWorkAndEveryCloneOfIt)
{
    auto section = std::make_shared<CancellationTicketSection>();
    const Ticket first = cancellableTicket(section, nullptr);
    // A stage's copy of the ticket, and a copy of the work made by cloning its section.
    const Ticket copy = first;
    Ticket cloned;
    cloned.addSection(section->clone());
    // Other work, with a section of its own.
    const Ticket other = cancellableTicket(std::make_shared<CancellationTicketSection>(), nullptr);

    EXPECT_FALSE(CancellationTicketSection::isCancelled(first));
    // Called off from another thread than the ones that hold the tickets.
    std::thread([section] { section->cancel(); }).join();

    EXPECT_TRUE(CancellationTicketSection::isCancelled(first));
    EXPECT_TRUE(CancellationTicketSection::isCancelled(copy));
    EXPECT_TRUE(CancellationTicketSection::isCancelled(cloned));
    EXPECT_FALSE(CancellationTicketSection::isCancelled(other));
    EXPECT_FALSE(CancellationTicketSection::isCancelled(Ticket())) << "a ticket without the section";
}

struct FailCase
{
    const char* name;
    bool withSection;
    bool cancelled;
    std::string earlierError;
    bool fails;
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}

class CancellationFailing : public ::testing::TestWithParam<FailCase>
{
};

// A stage fails a called-off ticket as discarded, once: a ticket that failed already keeps its
// own error, and one whose work goes on is left alone.
TEST_P(CancellationFailing, FailsOnlyACalledOffTicketThatHasNotFailed)
{
    const FailCase& c = GetParam();
    FailureRecorder handler;
    auto section = c.withSection ? std::make_shared<CancellationTicketSection>() : nullptr;
    Ticket ticket = cancellableTicket(section, &handler);
    ticket.errorText = c.earlierError;
    if (c.cancelled) {
        section->cancel();
    }

    EXPECT_EQ(CancellationTicketSection::failIfCancelled(ticket), c.fails);
    if (c.fails) {
        ASSERT_EQ(handler.failures.size(), 1u);
        EXPECT_EQ(handler.failures[0].first, Ticket::Discarded);
        EXPECT_EQ(handler.failures[0].second, "cancelled");
        EXPECT_EQ(ticket.errorText, "cancelled");
        EXPECT_FALSE(CancellationTicketSection::failIfCancelled(ticket)) << "failed a second time";
        EXPECT_EQ(handler.failures.size(), 1u);
    } else {
        EXPECT_TRUE(handler.failures.empty());
        EXPECT_EQ(ticket.errorText, c.earlierError);
    }
}

INSTANTIATE_TEST_SUITE_P(Tickets, CancellationFailing,
                         ::testing::Values(FailCase{"CalledOff", true, true, "", true},
                                           FailCase{"GoingOn", true, false, "", false},
                                           FailCase{"WithoutSection", false, false, "", false},
                                           FailCase{"FailedBefore", true, true, "decoding failed", false}),
                         [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

} // namespace
