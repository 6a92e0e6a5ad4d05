/*
 * Records what is done with tray icons instead of showing them. createIcon keeps a record and
 * hands out an icon that writes into it; both share the record and the clock, so either side may
 * go first.
 */
#include "FakeTrayBackend.h"

#include <utility>

FakeTrayBackend::FakeTrayBackend()
    : clock(std::make_shared<QElapsedTimer>())
{
    // Started before the install, so that the first icon already gets a valid time.
    clock->start();
    TrayBackend::install(this);
}

FakeTrayBackend::~FakeTrayBackend()
{
    TrayBackend::install(nullptr);
}

std::unique_ptr<TrayIcon> FakeTrayBackend::createIcon()
{
    auto record = std::make_shared<FakeTrayRecord>();
    record->createdAtMs = clock->elapsed();
    records.append(record);
    auto icon = std::make_unique<FakeTrayIcon>(record, clock);
    // A plain pointer, cleared by the icon's destructor; non-null therefore means that the icon
    // exists.
    record->live = icon.get();
    return icon;
}

int FakeTrayBackend::liveIcons() const
{
    int live = 0;
    for (const auto& record : records)
        live += record->live ? 1 : 0;
    return live;
}

bool FakeTrayBackend::click(int index)
{
    // value() gives a null pointer for an index out of range, so such a click returns false.
    FakeTrayIcon* icon = records.value(index) ? records.at(index)->live : nullptr;
    if (!icon)
        return false;
    emit icon->messageClicked();
    return true;
}

FakeTrayIcon::FakeTrayIcon(std::shared_ptr<FakeTrayRecord> record, std::shared_ptr<const QElapsedTimer> clock)
    : record(std::move(record))
    , clock(std::move(clock))
{
}

FakeTrayIcon::~FakeTrayIcon()
{
    record->live = nullptr;
    record->removedAtMs = clock->elapsed();
}

void FakeTrayIcon::setIcon(const QIcon& icon)
{
    record->picture = icon.pixmap(32, 32).toImage();
}

void FakeTrayIcon::setVisible(bool visible)
{
    record->visible = visible;
}

void FakeTrayIcon::showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                               int displayMs)
{
    record->messages.append({title, message, icon, displayMs, clock->elapsed()});
}
