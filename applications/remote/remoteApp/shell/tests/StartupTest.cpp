// The start-up sequence: screen scale factors, the message handler and log rules in child
// processes, the QML registrations on a real engine, the real program started twice, a document
// without root and the update objects of a run in this process (its quit is in QuitTest.cpp).
#include "CalibrationDownloader.h"
#include "CalibrationUpdater.h"
#include "CameraManager.h"
#include "CapturedLog.h"
#include "FakeWlanBackend.h"
#include "FirmwareUpdater.h"
#include "RemoteProgram.h"
#include "RemoteStartup.h"
#include "ShellChild.h"
#include "SorvantaApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

namespace {

// The upper limit for one wait on a child process, in milliseconds. It is not a delay: a wait ends
// as soon as its condition holds.
constexpr int kChildMs = 60000;

// The widths of the screens in order, and the factor list expected for them.
struct ScaleCase
{
    QList<int> widths;
    const char* factors; // empty: left unset
};

class ScreenScaleFactors : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScreenScaleFactors, GiveOneEntryPerScreenAndTwoForWideScreens)
{
    EXPECT_EQ(RemoteStartup::screenScaleFactors(GetParam().widths), QByteArray(GetParam().factors));
}

// Entries are joined by semicolons, and a screen that is not wide gets an empty one: 3840, 2560,
// 3840 gives "2;;2". Two ordinary screens therefore give ";" and not an empty string, while a
// single one gives nothing at all. The pair 3839 and 3840 pins the limit from both sides.
INSTANTIATE_TEST_SUITE_P(Widths, ScreenScaleFactors,
                         ::testing::Values(ScaleCase{{1920}, ""}, ScaleCase{{3840}, "2"}, ScaleCase{{1920, 3840}, ";2"},
                                           ScaleCase{{3840, 1920}, "2;"}, ScaleCase{{1920, 1920}, ";"},
                                           ScaleCase{{3840, 2560, 3840}, "2;;2"}, ScaleCase{{3839}, ""}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, so the widths are joined with underscores: 3840 and
                             // 1920 become Screens_3840_1920.
                             std::string name = "Screens";
                             for (int width : info.param.widths)
                                 name += "_" + std::to_string(width);
                             return name;
                         });

// An exit code of -1 stands for a child that did not start, did not finish in time or crashed, so
// a check for 0 or 1 fails in all three cases.
struct ChildResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs this test executable again with a --child argument that selects what it does. Environment
// variables, message handlers and application objects belong to a whole process, so these checks
// need a fresh one each.
ChildResult runChild(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(ShellChild::testExecutable(), arguments);
    ChildResult result;
    // This is false after the time limit and also when the child could not be started. The second
    // wait lets the killed process end before its QProcess is destroyed; the output stays empty in
    // this result.
    if (!child.waitForFinished(kChildMs)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.out = child.readAllStandardOutput();
    result.err = child.readAllStandardError();
    return result;
}

TEST(ScreenScaleFactorsChild, KeepsAPresetValueWithoutMakingAnApplicationAndProbesTheScreensOtherwise)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("3;1"));
    // The child must report no application object and leave the preset value as it was.
    const ChildResult preset = runChild({QStringLiteral("--child=scale")}, environment);
    EXPECT_EQ(preset.exitCode, 0);
    EXPECT_EQ(preset.out, QByteArray("applications=0 factors=3;1 set=1\n"));

    // The expected value comes from the screens this process sees, so the test holds on any
    // machine. The child gets the same environment apart from the one variable and should find the
    // same screens.
    QList<int> widths;
    for (QScreen* screen : QGuiApplication::screens())
        widths.append(screen->size().width());
    const QByteArray expected = RemoteStartup::screenScaleFactors(widths);
    // Removing the variable also drops a value set in the shell that runs the tests, so the child
    // really has to probe.
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    const ChildResult probed = runChild({QStringLiteral("--child=scale")}, environment);
    EXPECT_EQ(probed.exitCode, 0);
    // An empty result must leave the variable unset, not set to an empty string. With one 1920
    // screen the line reads "applications=1 factors= set=0", with 1920 and 3840 it reads
    // "applications=1 factors=;2 set=1".
    EXPECT_EQ(probed.out, QByteArray("applications=1 factors=") + expected +
                              (expected.isEmpty() ? QByteArray(" set=0\n") : QByteArray(" set=1\n")));
}

TEST(ProcessPreparation, FreedFrameSizedBlocksGiveTheirMemoryBack)
{
    // A child of its own keeps the allocations of the other tests out of the figures.
    const ChildResult result =
        runChild({QStringLiteral("--child=large-blocks")}, QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    int written = 0;
    int left = -1;
    // Both numbers must be parsed. Otherwise left would keep its initial -1 and pass the upper
    // limit below.
    ASSERT_EQ(std::sscanf(result.out.constData(), "written=%d left=%d", &written, &left), 2) << result.out.constData();
    // Without this lower limit a child that allocated nothing would pass the next check.
    EXPECT_GE(written, 150) << "the blocks were made";
    // A few megabytes of the allocator's own may stay.
    EXPECT_LT(left, 16) << result.out.constData();
}

TEST(MessageHandler, WritesOnlyCriticalMessagesOneLineEachAndTheQmlConsoleIsOff)
{
    const ChildResult result = runChild({QStringLiteral("--child=handler")}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(result.exitCode, 0);
    // The comparison is exact, so an additional line, a prefix or a missing line end also fails.
    EXPECT_EQ(result.err, QByteArray("a critical line\n"));
    EXPECT_TRUE(result.out.isEmpty()) << result.out.constData();
}

// One setting of the logging rules and the complete error output expected from the child.
struct RuleCase
{
    const char* name;
    const char* rules; // QT_LOGGING_RULES; nullptr: unset
    const char* printed;
};

// GoogleTest finds this overload by the argument's type and shows the case name in its messages.
// Without it the structure would be printed as raw bytes.
void PrintTo(const RuleCase& rule, std::ostream* out)
{
    *out << rule.name;
}

class MessageHandlerRules : public ::testing::TestWithParam<RuleCase>
{
};

// The program's categories stay quiet below critical until a logging rule turns one on; then the handler
// prints it, and only it: Qt's default category and the QML console keep their own rules.
TEST_P(MessageHandlerRules, PrintTheCategoriesARuleTurnsOnAndOnlyThose)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three variables are cleared, because rules, a rules file or a message pattern from the
    // surrounding shell would change what the child prints.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QT_LOGGING_CONF"));
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    if (GetParam().rules)
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(GetParam().rules));
    const ChildResult result = runChild({QStringLiteral("--child=categories")}, environment);
    EXPECT_EQ(result.exitCode, 0);
    // Compared as std::string, so that a mismatch is printed as readable text.
    EXPECT_EQ(result.err.toStdString(), std::string(GetParam().printed));
    EXPECT_TRUE(result.out.isEmpty()) << result.out.constData();
}

// The expected text is in the order in which the child writes its messages. The sources critical
// line appears in every row, as no rule turns it off. A rule for one level opens that level alone:
// ixa.camera.warning=true prints the camera warning but not the debug line. The pattern ixa.*
// covers both program categories and leaves the QML console quiet, which needs its own rule.
INSTANTIATE_TEST_SUITE_P(
    Rules, MessageHandlerRules,
    ::testing::Values(RuleCase{"None", nullptr, "ixa.sources: a sources critical line\n"},
                      RuleCase{"OneCategoryAtOneLevel", "ixa.camera.debug=true",
                               "ixa.camera: a camera debug line\nixa.sources: a sources critical line\n"},
                      RuleCase{"TwoCategoriesAtOtherLevels", "ixa.camera.warning=true;ixa.sources.info=true",
                               "ixa.camera: a camera warning line\nixa.sources: a sources info line\n"
                               "ixa.sources: a sources critical line\n"},
                      RuleCase{"EveryCategoryOfTheProgram", "ixa.*=true",
                               "ixa.camera: a camera debug line\nixa.camera: a camera warning line\n"
                               "ixa.sources: a sources info line\nixa.sources: a sources critical line\n"},
                      RuleCase{"TheQmlConsole", "qml.debug=true",
                               "ixa.sources: a sources critical line\nqml: console log\n"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The creatable types of the program's registration table, each made once from QML under its module.
struct CreatableType
{
    const char* module;
    const char* type;
    const char* properties;
};
// The third column is put into the object's braces as QML source. The two settings types get a
// group name each, and the names differ so that the two objects do not share stored values. A type
// that becomes creatable from QML needs a row here to be covered.
const CreatableType kCreatableTypes[] = {
    {"XVT", "CameraView", ""},
    {"XVT", "MultiCameraViewManager", ""},
    {"XVT", "FrameSource", ""},
    {"TextFileLoader", "TextFileLoader", ""},
    {"TextFileLoader", "WrappedText", ""},
    {"SorvantaView", "AudioSourcePlayer", ""},
    {"CameraManager", "CameraManager", ""},
    {"CaptureDevice", "CaptureDevice", ""},
    {"RemoteSettings", "RemoteSettings", "settingsGroup: \"registrationTest\""},
    {"SorvantaSettings", "SorvantaSettings", "settingsGroup: \"registrationTest2\""},
    {"UpdateChecker", "UpdateChecker", ""},
    {"IxaNotification", "IxaNotification", ""},
};

// Builds one QML document from the table, with an import for each module and an object for each
// row, and creates it on a real engine. A missing registration makes the whole document fail, and
// the error text names the type.
TEST(QmlRegistrations, EveryModuleImportsAndEveryCreatableTypeIsMade)
{
    RemoteStartup::registerTypes();
    QQmlEngine engine;
    // AwsDownload has no row in the table, since its type cannot be created. It is listed here so
    // that its import is checked all the same.
    QStringList imports{QStringLiteral("QtQuick 2.5"), QStringLiteral("AwsDownload 1.0")};
    QStringList made;
    QString items;
    for (const CreatableType& row : kCreatableTypes) {
        const QString module = QString::fromLatin1(row.module) + QStringLiteral(" 1.0");
        // Several types can share a module, as the first three rows do, and each module should be
        // imported once.
        if (!imports.contains(module))
            imports.append(module);
        // A QML id must not begin with a capital letter, so CameraView gets the id cameraView. The
        // managerStateNamed property below relies on this rule when it refers to cameraManager.
        QString id = QString::fromLatin1(row.type);
        id[0] = id[0].toLower();
        made.append(id);
        items +=
            QStringLiteral("  %1 { id: %2; %3 }\n").arg(QLatin1String(row.type), id, QLatin1String(row.properties));
    }
    QString document;
    for (const QString& module : imports)
        document += QStringLiteral("import %1\n").arg(module);
    // The made property collects all objects by id, so that C++ can look at each one. The two
    // boolean properties check that the enumeration names can be used from QML, through the type
    // and against a live object.
    document +=
        QStringLiteral("Item {\n"
                       "  property var made: [%1]\n"
                       "  property bool connectedNamed: CameraManager.Connected === 5 && CameraManager.Offline === 0\n"
                       "  property bool managerStateNamed: cameraManager.connectionStatus === CameraManager.Scanning\n")
            .arg(made.join(QStringLiteral(", "))) +
        items + QStringLiteral("}\n");
    QQmlComponent component(&engine);
    component.setData(document.toUtf8(), QUrl(QStringLiteral("file:///registrations.qml")));
    // Declared after the engine and the component, the root is destroyed before them.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString() << "\n" << document.toStdString();
    const QVariantList objects = root->property("made").toList();
    ASSERT_EQ(objects.size(), int(std::size(kCreatableTypes)));
    // The list has the order of the table, so the index of a missing object gives the name of its
    // type.
    for (int i = 0; i < objects.size(); ++i)
        EXPECT_NE(objects.at(i).value<QObject*>(), nullptr) << kCreatableTypes[i].type;
    EXPECT_TRUE(root->property("connectedNamed").toBool());
    EXPECT_TRUE(root->property("managerStateNamed").toBool());
    // An unknown type name gives 0, while registered custom types begin at QMetaType::User, so
    // this fails if the name was never registered.
    EXPECT_GE(QMetaType::type("ConnectionState"), int(QMetaType::User));

    // The import itself succeeds, as shown above, so only the attempt to make an object may fail
    // here. The message is checked to tell this refusal from any other error.
    QQmlComponent refused(&engine);
    refused.setData("import AwsDownload 1.0\nAwsDownload {}\n", QUrl(QStringLiteral("file:///refused.qml")));
    std::unique_ptr<QObject> none(refused.create());
    EXPECT_FALSE(none);
    EXPECT_TRUE(refused.errorString().contains(QStringLiteral("Not to be generated in QML")))
        << refused.errorString().toStdString();
}

// The update objects as the program makes, wires and publishes them, on a program made in this
// process with a saved camera whose calibration package is already installed.
const QString kSerial = QStringLiteral("PC01000050");
// The package and its notes share a base name that contains kSerial. Change the three together,
// because the tests look both files up by the serial alone.
const QString kPackage = QStringLiteral("dev_calib_ixa_v00000006_PC01000050_5a0b1c2d.zip");
const QString kNotes = QStringLiteral("dev_calib_ixa_v00000006_PC01000050_5a0b1c2d.txt");

// The cases share state that outlives them: files in the application data folder, the saved
// cameras in QSettings and the process-wide downloader. SetUp therefore brings all three to a
// known start, and the files come first because the downloader reads them only when it is made.
class ProgramUpdaters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cast gives null if the test's main function made another kind of application, and
        // the case then stops here.
        app = qobject_cast<SorvantaApplication*>(QCoreApplication::instance());
        ASSERT_NE(app, nullptr);
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + kPackage, "PK\x05\x06 a package already installed");
        writeFile(folder + kNotes, "Sharper stitching at the seams.");
        // The downloader reads the folder when it is made: one made by an earlier test goes.
        QPointer<CalibrationDownloader> earlier = CalibrationDownloader::instance();
        earlier->deleteLater();
        // deleteLater() only posts an event. Sending it here deletes the object at once, without
        // an event loop, and the cleared QPointer proves it. The next call of instance() then has
        // to make a new downloader, which finds the two files.
        QCoreApplication::sendPostedEvents(earlier.data(), QEvent::DeferredDelete);
        ASSERT_TRUE(earlier.isNull());

        QSettings store;
        // Entries left by an earlier run are removed first, so that the array holds exactly this
        // one camera. Its size is written by endArray().
        store.remove(QStringLiteral("captureDevices"));
        store.beginWriteArray(QStringLiteral("captureDevices"));
        store.setArrayIndex(0);
        store.setValue(QStringLiteral("name"), QStringLiteral("Rooftop"));
        store.setValue(QStringLiteral("identifier"), QStringLiteral("id-rooftop"));
        store.setValue(QStringLiteral("cameraSerial"), kSerial);
        store.endArray();
    }

    void TearDown() override
    {
        QFile::remove(folder + kPackage);
        QFile::remove(folder + kNotes);
        QSettings().remove(QStringLiteral("captureDevices"));
    }

    // ASSERT macros need a function that returns void. A failure leaves only this helper, so SetUp
    // goes on, but the case is still marked as failed. The file is closed, and its content written
    // out, when the QFile goes out of scope.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }

    // The program makes its camera manager through the function it is given, which lets a fake
    // WLAN backend take the place of the real one. The lambda holds a shared pointer, so the
    // backend stays alive until the manager is made.
    std::unique_ptr<RemoteProgram> makeProgram()
    {
        auto backend = std::make_shared<FakeWlanBackend>();
        return std::make_unique<RemoteProgram>(*app, [backend] { return new CameraManager(backend, false); });
    }

    SorvantaApplication* app = nullptr;
    QString folder;
};

TEST_F(ProgramUpdaters, AreThePublishedObjectsAndTheDownloaderStaysTheProgramsOwn)
{
    std::unique_ptr<RemoteProgram> program = makeProgram();
    ASSERT_NE(program->firmwareUpdater(), nullptr);
    ASSERT_NE(program->calibrationUpdater(), nullptr);
    QQmlContext* context = program->engine().rootContext();
    // Pointers are compared, so a second object of the same type published under the name would
    // fail.
    EXPECT_EQ(context->contextProperty(QStringLiteral("gFirmwareUpdater")).value<QObject*>(),
              program->firmwareUpdater());
    EXPECT_EQ(context->contextProperty(QStringLiteral("gCalibrationUpdater")).value<QObject*>(),
              program->calibrationUpdater());
    CalibrationDownloader* downloader = CalibrationDownloader::instance();
    EXPECT_EQ(context->contextProperty(QStringLiteral("gCalibrationDownloader")).value<QObject*>(), downloader);
    // With C++ ownership the QML engine never deletes the object. That matters because the
    // downloader serves the whole process and outlives this program's engine.
    EXPECT_EQ(QQmlEngine::objectOwnership(downloader), QQmlEngine::CppOwnership);
    ASSERT_NE(program->guideHelper(), nullptr);
    EXPECT_EQ(context->contextProperty(QStringLiteral("gGuideHelper")).value<QObject*>(), program->guideHelper());
    // The run's document, which also closes the splash screen.
    ASSERT_TRUE(program->load(QUrl(QStringLiteral("qrc:/qml/main.qml"))));

    // What a document reaches by those names; the calibration updater answers from the process-wide
    // downloader's records.
    QQmlComponent component(&program->engine());
    component.setData("import QtQml 2.2\n"
                      "QtObject {\n"
                      "  property int eta: gFirmwareUpdater.eta\n"
                      "  property int upload: gCalibrationUpdater.uploadProgress\n"
                      "  property bool installed: gCalibrationDownloader.calibrationAvailable(\"PC01000050\")\n"
                      "  property string notes: gCalibrationUpdater.getReleaseNote(\"PC01000050\")\n"
                      "}\n",
                      QUrl(QStringLiteral("file:///updaters.qml")));
    // The bindings are evaluated while the object is created, so the values can be read straight
    // afterwards.
    std::unique_ptr<QObject> reader(component.create());
    ASSERT_TRUE(reader) << component.errorString().toStdString();
    // Neither update has been started in this case, so these are the values before any progress.
    EXPECT_EQ(reader->property("eta").toInt(), -1);
    EXPECT_EQ(reader->property("upload").toInt(), 0);
    EXPECT_TRUE(reader->property("installed").toBool());
    // This is the text SetUp wrote to the notes file, so it has travelled from the folder through
    // the downloader's records to the updater and into QML.
    EXPECT_EQ(reader->property("notes").toString(), QStringLiteral("Sharper stitching at the seams."));

    // The calibration updater follows this program's camera manager.
    QSignalSpy updated(program->calibrationUpdater(), &CalibrationUpdater::calibrationUpdated);
    // Emitting the manager's signal by hand stands in for a real update. A count of 1 shows that
    // the two are connected, and connected only once.
    emit program->cameraManager()->calibrationUpdated();
    EXPECT_EQ(updated.count(), 1);
}

TEST_F(ProgramUpdaters, ASavedCameraWithAnInstalledPackageIsStillLookedUpInTheCloud)
{
    // Taken before the program exists, so that the same downloader can be watched without a
    // program and then with one. The last check confirms that the program did not replace it.
    CalibrationDownloader* downloader = CalibrationDownloader::instance();
    QSignalSpy noDownload(downloader, &CalibrationDownloader::noDownloadRequired);
    // Before the program: the installed package is enough, nothing is asked for.
    {
        // This log ends with its block, so the messages of the first lookup cannot satisfy the
        // check on the second log below.
        CapturedLog log;
        downloader->getLatestForDevice(kSerial);
        ASSERT_EQ(noDownload.count(), 1);
        EXPECT_FALSE(log.contains(kSerial + QStringLiteral("/manifest_02.xml")));
    }

    // The document hands the saved camera to the manager, which checks its calibration: now the
    // manifest is asked for (and held, as this store names no cloud).
    CapturedLog log;
    std::unique_ptr<RemoteProgram> program = makeProgram();
    ASSERT_TRUE(program->load(QUrl(QStringLiteral("qrc:/qml/main.qml"))));
    // Makes sure that the saved camera reached the manager; without it the missing manifest
    // request would be hard to explain.
    ASSERT_EQ(program->cameraManager()->knownDevices().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Cloud download held, no configuration for: ") + kSerial +
                             QStringLiteral("/manifest_02.xml")));
    // Still the one signal from the first part: with the program running, the installed package no
    // longer ends the lookup early.
    EXPECT_EQ(noDownload.count(), 1);
    EXPECT_EQ(CalibrationDownloader::instance(), downloader);
}

TEST(Program, ASecondStartExitsAtOnceWhileTheFirstRunsOn)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    // Both processes get the same private folders. The second can then find the first, and neither
    // meets a copy of the program that is already running on the machine.
    const QProcessEnvironment environment = ShellChild::isolatedEnvironment(folders);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(IXA_REMOTE_PROGRAM), QStringList());
    ASSERT_TRUE(first.waitForStarted(kChildMs));
    const QString socket = folders.filePath(QStringLiteral("runtime/Ixa-Remote"));
    // The socket file shows that the first process is far enough along to be found; a second one
    // started earlier might see no other instance. The wait also ends if the first process exits,
    // so that a failed start is reported at once and not after a minute.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(socket) || first.state() == QProcess::NotRunning; }, kChildMs));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(IXA_REMOTE_PROGRAM), QStringList());
    ASSERT_TRUE(second.waitForFinished(kChildMs));
    // The second start has to end by itself, normally and silently, to count as a handover and not
    // as an error.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    // The first process would run on, so the test ends it. Waiting for it here keeps the temporary
    // folders, which are removed last, from going while it still uses them.
    first.kill();
    first.waitForFinished(kChildMs);
}

TEST(Program, ADocumentWithoutRootEndsTheRunWithOneCriticalLineAndCode1)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QString document = folders.filePath(QStringLiteral("broken.qml"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The closing brace is left out on purpose: the document does not parse, so no root object can
    // be made.
    file.write("import QtQuick 2.5\nItem {\n");
    // Closing writes the buffered text to disk before the child opens the file.
    file.close();
    const ChildResult result =
        runChild({QStringLiteral("--child=run"), document}, ShellChild::isolatedEnvironment(folders));
    EXPECT_EQ(result.exitCode, 1);
    // One line end means one message, so the QML engine's own complaints about the document must
    // not reach the error output.
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.constData();
    EXPECT_TRUE(result.err.contains("created no main window")) << result.err.constData();
}

} // namespace
