/*
 * Fails sixty tickets in a tight loop on one provider and compares two counts: the error signal is
 * emitted for each failure, while the lines starting with "Ticket error: " stop at 52.
 */
#include "CapturedLog.h"
#include "PreviewProvider.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

// The error count is process-wide, so this case runs in a process of its own.

namespace {

class QuietProvider : public PreviewProvider
{
public:
    QuietProvider()
        : PreviewProvider(0, 1)
    {
    }
};

} // namespace

TEST(PreviewProviderErrors, SixtyFailuresInASecondAreAllSignalledButOnlyFiftyTwoLogged)
{
    QuietProvider provider;
    QSignalSpy errors(&provider, &PreviewProvider::error);
    QStringList lines;
    {
        CapturedLog log;
        Ticket ticket;
        ticket.clipName = "live";
        for (int i = 0; i < 60; ++i) {
            provider.ticketFailed(ticket, Ticket::ProcessingFailed, "failed " + std::to_string(i));
        }
        // Read while the capture is still in scope; the list outlives it for the checks below.
        lines = log.lines().filter(QRegularExpression("^Ticket error: "));
    }
    EXPECT_EQ(errors.count(), 60);
    EXPECT_EQ(lines.size(), 52);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains("failed 0")) << lines.first().toStdString();
}
