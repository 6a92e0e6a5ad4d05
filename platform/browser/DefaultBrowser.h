#pragma once

#include <QString>
#include <QStringList>

// The default web browser as the command it registered for opening web addresses: the setting
// "guide/browserCommand" of the application's store, e.g. "firefox --new-window %1". Unset or
// empty: there is no command, and callers open the address some other way. GUI thread.
class DefaultBrowser
{
public:
    // The registered command; empty when there is none.
    static QString command();

    // The program and its arguments for running command on url: the command is split as a shell
    // would split words (QProcess::splitCommand: blanks separate, quotes group, no expansion); the
    // first "%1" inside an argument becomes url, or, when no argument holds one, url is added as
    // one more argument. Either way url stays one argument and is never read as command text.
    // Empty for a command without program.
    static QStringList commandLine(const QString& command, const QString& url);

    // Starts the registered command on url, detached and without a shell. False when there is no
    // command or its program could not be started.
    static bool open(const QString& url);
};
