/*
 * Reads the named file in full when the name changes and decodes it as UTF-8.
 */
#include "TextFileLoader.h"

#include "ShellLogging.h"

#include <QDebug>
#include <QFile>

TextFileLoader::TextFileLoader(QObject* parent)
    : QObject(parent)
{
}

void TextFileLoader::setFileName(QString filename)
{
    if (filename == m_fileName)
        return;
    m_fileName = filename;
    loadFile();
    // Both signals wait for the read, so a handler of either finds the new content; they go out
    // after a failed read too.
    emit fileNameChanged();
    emit fileContentChanged();
}

void TextFileLoader::loadFile()
{
    if (m_fileName.isEmpty()) {
        qCDebug(lcShell) << "Error: TextFileLoader with empty file";
        return;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcShell).noquote() << "Error: TextFileLoader couldn't be opened:" << m_fileName;
        return;
    }
    m_fileContent = QString::fromUtf8(file.readAll());
}
