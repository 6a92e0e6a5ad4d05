// The captured log of the test processes, whose messages come from every thread of the code under test.
#include "CapturedLog.h"

#include <QDebug>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

TEST(CapturedLogTest, AThreadThatLogsWhileLogsComeAndGoNeverWritesToOneThatIsGone)
{
    // The outer log keeps the messages off the test's output once an inner one is gone.
    CapturedLog outer;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread worker([&] {
        while (!stop.load()) {
            qDebug("a message of a network thread while the test tears down");
            sent.fetch_add(1);
        }
    });
    while (sent.load() == 0)
        std::this_thread::yield();
    // Logs made and destroyed for as long as the other thread hands over its next messages.
    const int start = sent.load();
    int made = 0;
    while (sent.load() < start + 100000 || made < 100000) {
        auto log = std::make_unique<CapturedLog>();
        ++made;
    }
    // A log that lives a while hears the other thread.
    auto last = std::make_unique<CapturedLog>();
    const int before = sent.load();
    while (sent.load() < before + 100)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_TRUE(last->contains(QStringLiteral("a network thread")));
}
