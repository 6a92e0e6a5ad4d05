#pragma once

#include "TrayBackend.h"

#include <QElapsedTimer>
#include <QImage>
#include <QVector>
#include <memory>

class FakeTrayIcon;

// One balloon as the tray got it.
struct FakeTrayMessage
{
    QString title;
    QString message;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    int displayMs = 0;
    qint64 shownAtMs = -1; // on the backend's clock
};

// One icon put up in the tray, kept after the icon is gone.
struct FakeTrayRecord
{
    QImage picture;
    bool visible = false;
    QVector<FakeTrayMessage> messages;
    qint64 createdAtMs = -1;
    qint64 removedAtMs = -1; // -1 while the icon exists
    FakeTrayIcon* live = nullptr;
};

// Installs itself as the notifications' tray for its lifetime and records every icon made
// through it, in order. GUI thread.
class FakeTrayBackend : public TrayBackend
{
public:
    FakeTrayBackend();
    ~FakeTrayBackend() override;

    std::unique_ptr<TrayIcon> createIcon() override;

    int iconCount() const { return records.size(); }
    const FakeTrayRecord& icon(int index) const { return *records.at(index); }
    // Icons made and not yet removed.
    int liveIcons() const;
    // Clicks the balloon of the icon; false when that icon is gone.
    bool click(int index);
    qint64 now() const { return clock->elapsed(); }

private:
    QVector<std::shared_ptr<FakeTrayRecord>> records;
    // Shared with the icons, which may outlive the backend.
    std::shared_ptr<QElapsedTimer> clock;
};

// The icon FakeTrayBackend hands out; writes into its record.
class FakeTrayIcon : public TrayIcon
{
public:
    FakeTrayIcon(std::shared_ptr<FakeTrayRecord> record, std::shared_ptr<const QElapsedTimer> clock);
    ~FakeTrayIcon() override;

    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;
    void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                     int displayMs) override;

private:
    std::shared_ptr<FakeTrayRecord> record;
    std::shared_ptr<const QElapsedTimer> clock;
};
