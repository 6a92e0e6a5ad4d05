#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QTemporaryDir;

// The child programs of the shell's tests, run by the test executable itself with
// "--child=<mode>", and what the tests need to start them and the real program.
class ShellChild
{
public:
    static int run(int argc, char** argv);

    // Points every address the program's layers read from the store at 127.0.0.1 and the Wi-Fi
    // and power backends at a bus that does not exist, in the store of the current process.
    static void isolateStore();
    // An environment whose configuration, runtime and home folders lie in folders, with a store
    // that holds only 127.0.0.1 addresses and no cloud values.
    static QProcessEnvironment isolatedEnvironment(const QTemporaryDir& folders);

    static QString testExecutable();
    // Keeps a picture of a state under <build>/screenshots/<test>/<state>.png.
    static void saveScreenshot(const QString& test, const QString& state, const QImage& image);
};
