/*
 * Reads balloons back from the fake tray backend, treating the message lists of its icons as one
 * list with a single index.
 */
#include "RecordingTray.h"

RecordingTray::RecordingTray(QObject* parent)
    : QObject(parent)
{
}

int RecordingTray::balloonCount() const
{
    int count = 0;
    for (int i = 0; i < backend.iconCount(); ++i)
        count += backend.icon(i).messages.size();
    return count;
}

QString RecordingTray::balloonTitle(int index) const
{
    const FakeTrayMessage* message = balloon(index);
    return message ? message->title : QString();
}

QString RecordingTray::balloonText(int index) const
{
    const FakeTrayMessage* message = balloon(index);
    return message ? message->message : QString();
}

const FakeTrayMessage* RecordingTray::balloon(int index) const
{
    // Each icon passed takes its message count off the index: with 2 and 3 messages, index 3
    // becomes 1 in the second icon.
    for (int i = 0; i < backend.iconCount() && index >= 0; ++i) {
        const auto& messages = backend.icon(i).messages;
        if (index < messages.size())
            return &messages.at(index);
        index -= messages.size();
    }
    return nullptr;
}
