/*
 * Turns the stored command into a program and argument list and starts it as a detached process.
 * The setting is read afresh on each open, so a changed command applies at once.
 */
#include "DefaultBrowser.h"

#include <QProcess>
#include <QSettings>

QString DefaultBrowser::command()
{
    return QSettings().value(QStringLiteral("guide/browserCommand")).toString().trimmed();
}

QStringList DefaultBrowser::commandLine(const QString& command, const QString& url)
{
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return words;
    const QString placeholder = QStringLiteral("%1");
    // The program itself is not a place for the address.
    for (int i = 1; i < words.size(); ++i) {
        const int at = words.at(i).indexOf(placeholder);
        if (at >= 0) {
            // Returning here leaves later placeholders untouched and never searches the inserted
            // url for another one.
            words[i].replace(at, placeholder.size(), url);
            return words;
        }
    }
    words.append(url);
    return words;
}

bool DefaultBrowser::open(const QString& url)
{
    QStringList words = commandLine(command(), url);
    if (words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    return QProcess::startDetached(program, words);
}
