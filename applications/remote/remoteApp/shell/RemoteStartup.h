#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// The program's start-up: the process defaults set before the application object exists, the
// message handler, the screen scale factors, the QML type registrations and the whole sequence
// that main runs. GUI thread.
class RemoteStartup
{
public:
    static constexpr const char* applicationName = "Ixa-Remote";
    static constexpr const char* organizationDomain = "Ixa";
    static constexpr const char* applicationVersion = "2.0.0";
    static constexpr const char* mainDocument = "qrc:/qml/main.qml";
    // The guide's section that "IXA_TARGET_SECTION" stands for in the documents.
    static constexpr const char* guideSection = "remote";
    // What the machine is kept awake for during the run.
    static constexpr const char* sleepReason = "Live preview";
    // Blocks of this size and more are mapped apart from the heap, so that freeing one gives its
    // memory back (prepareProcess).
    static constexpr int LargeBlockBytes = 1 << 20;

    // The build identifier shown in the About window: the commit's UTC time (yyyyMMddHHmm), "_"
    // and its short hash.
    static QString buildId();

    // QT_SCREEN_SCALE_FACTORS for screens of these widths in Qt's order: one entry per screen,
    // "2" for a screen at least 3840 pixels wide, empty otherwise, joined by ";". Empty text:
    // leave the variable unset.
    static QByteArray screenScaleFactors(const QList<int>& screenWidths);
    // Sets QT_SCREEN_SCALE_FACTORS from the attached screens unless the user set it; looks at the
    // screens through a temporary application object on a copy of the arguments.
    static void applyScreenScaleFactors(int argc, char** argv);

    // The process's log rules: the QML console and JavaScript off, and the program's own categories
    // ("ixa.camera", "ixa.stitcher", ...) off below critical. Rules from QT_LOGGING_RULES come after
    // these, so a user turns any of them on there ("ixa.camera.debug=true", "ixa.*=true", "qml=true").
    static constexpr const char* logRules =
        "qml=false\njs=false\nixa.*.debug=false\nixa.*.info=false\nixa.*.warning=false";

    // Writes critical and fatal messages, one line each, to the standard error stream, and every message
    // of a category that logRules turns off: one of those arrives only when a rule turned it on. Drops
    // the rest.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Shared OpenGL contexts and no wait for the vertical refresh; before the application object.
    static void prepareGraphics();
    // The allocator's large blocks mapped apart, prepareGraphics, the log rules and the message handler.
    static void prepareProcess();
    // Registers the application's types for QML documents.
    static void registerTypes();

    // The whole program: never returns; ends the process with the event loop's result, with 0 in
    // a second instance, with 1 when the document creates no root object.
    [[noreturn]] static void run(int argc, char** argv, const QUrl& document = QUrl(QString::fromLatin1(mainDocument)));
};
