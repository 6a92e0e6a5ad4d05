#pragma once

#include <QObject>
#include <QString>

// Reads a whole text file (typically a resource) into one string for a QML document: the
// document sets fileName and binds to fileContent. CR LF line ends arrive as LF. The file is read
// on the GUI thread once per change of the name.
class TextFileLoader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString fileContent READ fileContent NOTIFY fileContentChanged)

public:
    explicit TextFileLoader(QObject* parent = nullptr);

    QString fileName() const { return m_fileName; }
    QString fileContent() const { return m_fileContent; }

signals:
    void fileNameChanged();
    void fileContentChanged();

public slots:
    void setFileName(QString filename);

private:
    // Leaves the content as it was when the file cannot be read.
    void loadFile();

    QString m_fileName;
    QString m_fileContent;
};
