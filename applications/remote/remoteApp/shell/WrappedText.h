#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

// Breaks a plain text into the lines a word-wrapped Text item of the same font and width shows,
// so that a view of a long text lays out and draws only the lines in sight. The paragraphs are laid
// out a few hundred at a time and each layout is let go at once; what stays is the text of the
// lines. The lines are worked out when first asked for after a change. GUI thread only.
class WrappedText : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)

public:
    explicit WrappedText(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    qreal width() const { return m_width; }
    void setWidth(qreal width);

    int lineCount() const;
    // Up to count lines from first on, joined by line feeds; the empty text outside the lines.
    Q_INVOKABLE QString lines(int first, int count) const;

signals:
    void textChanged();
    void fontChanged();
    void widthChanged();
    void linesChanged();

private:
    void invalidate();
    void wrap() const;

    QString m_text;
    QFont m_font;
    qreal m_width = 0;
    mutable QStringList m_lines;
    mutable bool m_wrapped = true;
};
