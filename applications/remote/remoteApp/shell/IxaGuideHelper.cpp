/*
 * Opens the installed guide at a section and describes the machine's compute devices as text. A
 * section name becomes an anchor, which the private half appends to the guide's file address
 * before choosing a way to open it. The report and the summary share systemSummary, and both turn
 * a standard exception into its message, so none of those reaches the calling document.
 */
#include "IxaGuideHelper.h"

#include "ComputingDeviceInfo.h"
#include "DefaultBrowser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <exception>
#include <utility>

// The guide-opening half of the helper.
class IxaGuideHelperPrivate
{
public:
    explicit IxaGuideHelperPrivate(IxaGuideHelper* owner)
        : q(owner)
    {
    }

    void openGuide(const QString& anchor) const
    {
        const QString url = QUrl::fromLocalFile(q->guidePath).toString() + anchor;
        if (!anchor.isEmpty() && DefaultBrowser::open(url))
            return;
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
    }

private:
    IxaGuideHelper* q;
};

namespace {

QString deviceSummaryLine(const QString& kind, const std::shared_ptr<ComputingDeviceInfo>& device)
{
    if (!device)
        return QString();
    return QStringLiteral("%1 Device %2 running at pci bus: %3 \n")
        .arg(kind, QString::asprintf("%8p", static_cast<void*>(device->deviceId)),
             QString::fromStdString(device->pciBusId));
}

} // namespace

ComputeDeviceSource ComputeDeviceSource::process()
{
    // Both functions look the devices up when called, so a later report sees the selection of that
    // moment; the selection is handed out as a copy.
    return {[] { return ComputingDeviceInfo::preferredDevices(); },
            [] { return *ComputingDeviceSelection::instance(); }};
}

IxaGuideHelper::IxaGuideHelper(QString targetSection, QObject* parent)
    : IxaGuideHelper(std::move(targetSection), ComputeDeviceSource::process(), parent)
{
}

// The private half receives this before the later members are initialised, so its constructor may
// only store the pointer.
IxaGuideHelper::IxaGuideHelper(QString targetSection, ComputeDeviceSource devices, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<IxaGuideHelperPrivate>(this))
    , guidePath(QCoreApplication::applicationDirPath() + QStringLiteral("/Guide/") + QStringLiteral("index.html"))
    , targetSection(std::move(targetSection))
    , devices(std::move(devices))
{
}

IxaGuideHelper::~IxaGuideHelper() = default;

void IxaGuideHelper::open(QString section)
{
    d->openGuide(sectionAnchor(section));
}

void IxaGuideHelper::open()
{
    open(QString());
}

QString IxaGuideHelper::sectionAnchor(const QString& section) const
{
    // With a target section of "remote", "IXA_TARGET_SECTION" gives "#remote"; "setup" and
    // "#setup" both give "#setup", and an empty name stays empty.
    QString anchor = section == QLatin1String("IXA_TARGET_SECTION") ? targetSection : section;
    if (!anchor.isEmpty() && !anchor.startsWith(QLatin1Char('#')))
        anchor.prepend(QLatin1Char('#'));
    return anchor;
}

QString IxaGuideHelper::getSystemReport()
{
    try {
        QString report;
        for (const auto& device : devices.preferredDevices())
            report += QStringLiteral("<p>%1</p>").arg(QString::fromStdString(device->description()));
        report += systemSummary();
        // Replaced last, so that line ends from the descriptions and from the summary are both
        // converted.
        report.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
        return report;
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

QString IxaGuideHelper::getSystemSummary()
{
    try {
        return systemSummary();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

QString IxaGuideHelper::systemSummary() const
{
    const ComputingDeviceSelection selection = devices.selection();
    const auto display = selection.displayDevice();
    const auto compute = selection.computeDevice();
    QString summary = deviceSummaryLine(QStringLiteral("Display"), display);
    // Compared by device id, so one device serving both roles is listed once, as Display.
    if (display && compute && display->deviceId != compute->deviceId)
        summary += deviceSummaryLine(QStringLiteral("Computation"), compute);
    return summary;
}

std::unique_ptr<IxaGuideHelper> createGuideHelper(const QString& targetSection, QQmlEngine* engine)
{
    auto helper = std::make_unique<IxaGuideHelper>(targetSection);
    // The context keeps a bare pointer, so the caller must hold the helper for as long as
    // documents use it.
    engine->rootContext()->setContextProperty(QStringLiteral("gGuideHelper"), helper.get());
    return helper;
}
