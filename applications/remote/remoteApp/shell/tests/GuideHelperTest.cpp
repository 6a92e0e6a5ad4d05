// The user guide opened through a recording browser or the desktop's file handler, and the system
// report and summary from devices the test hands in.
#include "ComputingDeviceInfo.h"
#include "IxaGuideHelper.h"
#include "OpenCLException.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The opening tests point the setting guide/browserCommand at a shell script that logs its
// arguments and register a receiver for file addresses, so each open() shows up either as a line
// in the log or as an entry in the desktop's list. The script runs as a process of its own, so its
// log is polled up to this limit, while the desktop's list can be checked as soon as open()
// returns. The report tests replace OpenCL with two functions, one that lists devices and one that
// selects among them, and compare the resulting text exactly.
constexpr int kWaitMs = 10000;

// Receives what QDesktopServices::openUrl hands to the desktop for "file" addresses.
class DesktopFiles : public QObject
{
    Q_OBJECT

public:
    // The slot is named by a string and looked up through the meta-object, so renaming openFile()
    // without changing this line would still compile.
    DesktopFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFile"); }
    // Handlers are process-wide, so without this the scheme would stay claimed after the fixture's
    // end.
    ~DesktopFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;

public slots:
    void openFile(const QUrl& url) { opened.append(url); }
};

// The helper gets an empty device source because these tests never ask for a report.
class GuideOpening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        script = folder.filePath(QStringLiteral("browser.sh"));
        record = folder.filePath(QStringLiteral("runs"));
        // One line per run, written at once: "[argument][argument]...".
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The quoted "$@" keeps each argument whole, and the brackets show where one ends: a URL
        // split at a space would be logged as two bracketed parts.
        file.write("#!/bin/sh\nline=\nfor a in \"$@\"; do line=\"$line[$a]\"; done\nprintf '%s\\n' \"$line\" >> \"" +
                   QFile::encodeName(record) + "\"\n");
        file.close();
        // The script has to be closed by now, because Linux refuses to execute a file that is
        // still open for writing.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The extra option lets the tests see that the command's own arguments are kept and that
        // the URL follows them.
        setCommand(QLatin1Char('"') + script + QStringLiteral("\" --new-window"));
    }
    // Settings outlive the test, and this one names a script in a folder that is about to be
    // deleted.
    void TearDown() override { QSettings().remove(QStringLiteral("guide/browserCommand")); }

    static void setCommand(const QString& command)
    {
        QSettings().setValue(QStringLiteral("guide/browserCommand"), command);
    }

    // The browser's runs once the expected number has arrived.
    QStringList runs(int expected)
    {
        QStringList lines;
        // The log doesn't exist until the first run, so a failed open counts as no lines. The
        // lines are captured by reference, which leaves the last reading available for the failure
        // message and the caller.
        const bool arrived = QTest::qWaitFor(
            [&] {
                QFile file(record);
                lines = file.open(QIODevice::ReadOnly)
                            ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                            : QStringList();
                return lines.size() >= expected;
            },
            kWaitMs);
        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // recorded and the caller compares whatever arrived.
        if (!arrived)
            ADD_FAILURE() << "the browser ran " << lines.size() << " times, not " << expected;
        return lines;
    }

    QString guideUrl() const { return QUrl::fromLocalFile(helper.guideFile()).toString(); }
    QString browserRun(const QString& anchor) const
    {
        return QStringLiteral("[--new-window][") + guideUrl() + anchor + QLatin1Char(']');
    }

    QTemporaryDir folder;
    QString script;
    QString record;
    DesktopFiles desktop;
    IxaGuideHelper helper{QStringLiteral("remote"), ComputeDeviceSource()};
};

TEST_F(GuideOpening, TheGuideLiesBesideTheProgram)
{
    EXPECT_EQ(helper.guideFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/Guide/index.html"));
}

TEST_F(GuideOpening, TheStartPageGoesToTheDesktopAndNeverToTheBrowser)
{
    helper.open();
    helper.open(QString());
    ASSERT_EQ(desktop.opened.size(), 2);
    for (const QUrl& url : desktop.opened) {
        EXPECT_EQ(url, QUrl::fromLocalFile(helper.guideFile()));
        EXPECT_FALSE(url.hasFragment());
    }
    // A section afterwards is the browser's one run: the start page started none before it.
    helper.open(QStringLiteral("oculus"));
    EXPECT_EQ(runs(1), QStringList{browserRun(QStringLiteral("#oculus"))});
    EXPECT_EQ(desktop.opened.size(), 2);
}

TEST_F(GuideOpening, ASectionWithOrWithoutHashAndTheProgramsOwnSectionRunTheBrowserWithTheUrlLast)
{
    helper.open(QStringLiteral("oculus"));
    // Each run is awaited before the next open(), since separate processes could otherwise append
    // their lines in a different order.
    ASSERT_EQ(runs(1).size(), 1);
    helper.open(QStringLiteral("#oculus"));
    ASSERT_EQ(runs(2).size(), 2);
    // This placeholder turns into the name given to the helper's constructor, here "remote".
    helper.open(QStringLiteral("IXA_TARGET_SECTION"));
    EXPECT_EQ(runs(3), (QStringList{browserRun(QStringLiteral("#oculus")), browserRun(QStringLiteral("#oculus")),
                                    browserRun(QStringLiteral("#remote"))}));
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(GuideOpening, WithoutABrowserThatRunsTheDesktopOpensTheSection)
{
    // Two ways to have no browser: first no command at all, then one naming a file that doesn't
    // exist.
    QSettings().remove(QStringLiteral("guide/browserCommand"));
    helper.open(QStringLiteral("IXA_TARGET_SECTION"));
    setCommand(folder.filePath(QStringLiteral("no-such-browser")));
    helper.open(QStringLiteral("oculus"));
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened.at(0).fragment(), QStringLiteral("remote"));
    EXPECT_EQ(desktop.opened.at(1).fragment(), QStringLiteral("oculus"));
    EXPECT_EQ(desktop.opened.at(1).adjusted(QUrl::RemoveFragment), QUrl::fromLocalFile(helper.guideFile()));
}

TEST_F(GuideOpening, TheFactoryPublishesTheHelperToTheDocuments)
{
    QQmlEngine engine;
    std::unique_ptr<IxaGuideHelper> published = createGuideHelper(QStringLiteral("remote"), &engine);
    ASSERT_NE(published, nullptr);
    // The unique_ptr must be the sole owner, and a QObject parent would delete the helper too.
    EXPECT_EQ(published->parent(), nullptr);
    EXPECT_EQ(engine.rootContext()->contextProperty(QStringLiteral("gGuideHelper")).value<QObject*>(), published.get());
}

// Fake GPUs: PoCL offers only its CPU device.
std::shared_ptr<ComputingDeviceInfo> gpu(const char* name, quintptr handle, const char* bus, bool display)
{
    auto device = std::make_shared<ComputingDeviceInfo>();
    device->deviceName = name;
    device->platformName = "Test platform";
    device->vendorName = "NVIDIA Corporation";
    device->vendor = ComputingDeviceInfo::Nvidia;
    device->deviceType = CL_DEVICE_TYPE_GPU;
    // The handle is made from a plain number, so each test knows which address the summary has to
    // print.
    device->deviceId = reinterpret_cast<cl_device_id>(handle);
    device->pciBusId = bus;
    device->displayConnected = display;
    device->computeUnits = 20;
    device->clock = 1500;
    device->version = "OpenCL 1.2";
    return device;
}

// Both functions capture the list by value, so they stay usable after a temporary argument such as
// {only} is gone.
ComputeDeviceSource sourceOf(const ComputingDeviceList& devices)
{
    return {[devices] { return devices; }, [devices] { return ComputingDeviceSelection(devices); }};
}

// The expected text is built from description() itself, so the tests check the wrapping and the
// line breaks, not the wording.
QString paragraph(const std::shared_ptr<ComputingDeviceInfo>& device)
{
    return QStringLiteral("<p>") + QString::fromStdString(device->description()).replace("\n", "<br />") +
           QStringLiteral("</p>");
}

TEST(SystemReport, OneDeviceForDisplayAndComputationGivesOneSummaryLine)
{
    const auto only = gpu("GeForce GTX 1080", 0x5a5a, "0000:01:00.0", true);
    IxaGuideHelper helper(QStringLiteral("remote"), sourceOf({only}));
    // "0x5a5a" has six characters, so two spaces of padding join the separating one.
    EXPECT_EQ(helper.getSystemSummary(), QStringLiteral("Display Device   0x5a5a running at pci bus: 0000:01:00.0 \n"));
    EXPECT_EQ(helper.getSystemReport(),
              paragraph(only) + QStringLiteral("Display Device   0x5a5a running at pci bus: 0000:01:00.0 <br />"));
    EXPECT_FALSE(helper.getSystemReport().contains(QLatin1Char('\n')));
}

TEST(SystemReport, TwoDevicesListDisplayFirstThenComputation)
{
    const auto monitor = gpu("GeForce GTX 1080", 0x7f00a0b0c0d0, "0000:01:00.0", true);
    const auto headless = gpu("Tesla P100", 0x7f00a0b0c1e0, "0000:02:00.0", false);
    // The headless device is listed first on purpose: the summary must reorder the two, while the
    // report's paragraphs keep the list's order.
    IxaGuideHelper helper(QStringLiteral("remote"), sourceOf({headless, monitor}));
    const QString summary = QStringLiteral("Display Device 0x7f00a0b0c0d0 running at pci bus: 0000:01:00.0 \n"
                                           "Computation Device 0x7f00a0b0c1e0 running at pci bus: 0000:02:00.0 \n");
    EXPECT_EQ(helper.getSystemSummary(), summary);
    EXPECT_EQ(helper.getSystemReport(),
              paragraph(headless) + paragraph(monitor) + QString(summary).replace("\n", "<br />"));
}

TEST(SystemReport, ANullDeviceHandleIsStillPaddedToEightCharacters)
{
    IxaGuideHelper helper(QStringLiteral("remote"), sourceOf({gpu("GPU", 0, "", true)}));
    EXPECT_EQ(helper.getSystemSummary(), QStringLiteral("Display Device      0x0 running at pci bus:  \n"));
}

TEST(SystemReport, ADiscoveryErrorIsTheWholeTextOfReportAndSummary)
{
    const ComputeDeviceSource failingList{
        []() -> ComputingDeviceList { throw OpenCLException(CL_OUT_OF_HOST_MEMORY, "clGetDeviceIDs"); },
        [] { return ComputingDeviceSelection({gpu("GPU", 1, "", true)}); }};
    // Taking the text from an equal exception keeps the test independent of how OpenCLException
    // words it.
    const std::string message = OpenCLException(CL_OUT_OF_HOST_MEMORY, "clGetDeviceIDs").what();
    IxaGuideHelper listing(QStringLiteral("remote"), failingList);
    EXPECT_EQ(listing.getSystemReport().toStdString(), message);

    // The selection fails after the paragraphs were made: still only the message, lines unchanged.
    const ComputeDeviceSource failingSelection{
        [] { return ComputingDeviceList{gpu("GPU", 1, "", true)}; },
        []() -> ComputingDeviceSelection { throw std::runtime_error("no OpenCL device\nfound"); }};
    IxaGuideHelper choosing(QStringLiteral("remote"), failingSelection);
    EXPECT_EQ(choosing.getSystemReport(), QStringLiteral("no OpenCL device\nfound"));
    EXPECT_EQ(choosing.getSystemSummary(), QStringLiteral("no OpenCL device\nfound"));
}

} // namespace

#include "GuideHelperTest.moc"
