#include "WrappedText.h"

#include <QTextLayout>
#include <QTextOption>
#include <QVector>
#include <algorithm>

WrappedText::WrappedText(QObject* parent)
    : QObject(parent)
{
}

void WrappedText::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    emit textChanged();
    invalidate();
}

void WrappedText::setFont(const QFont& font)
{
    if (font == m_font) {
        return;
    }
    m_font = font;
    emit fontChanged();
    invalidate();
}

void WrappedText::setWidth(qreal width)
{
    if (width == m_width) {
        return;
    }
    m_width = width;
    emit widthChanged();
    invalidate();
}

void WrappedText::invalidate()
{
    m_lines.clear();
    m_wrapped = m_text.isEmpty();
    emit linesChanged();
}

int WrappedText::lineCount() const
{
    wrap();
    return m_lines.size();
}

QString WrappedText::lines(int first, int count) const
{
    wrap();
    if (first < 0 || count <= 0 || first >= m_lines.size()) {
        return QString();
    }
    return QStringList(m_lines.mid(first, count)).join(QLatin1Char('\n'));
}

void WrappedText::wrap() const
{
    if (m_wrapped) {
        return;
    }
    m_wrapped = true;
    // As a word-wrapped Text item breaks its lines (a word wider than the line overflows it), with
    // the design metrics of its default, not native, rendering.
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    // Paragraphs are laid out some hundred at a time, as line separators in one layout the way a
    // Text item lays out its lines: far quicker than a layout each, and still let go chunk by chunk.
    constexpr int ParagraphsPerLayout = 256;
    const QVector<QStringRef> paragraphs = m_text.splitRef(QLatin1Char('\n'));
    for (int first = 0; first < paragraphs.size(); first += ParagraphsPerLayout) {
        const int end = std::min(paragraphs.size(), first + ParagraphsPerLayout);
        QString chunk;
        for (int i = first; i < end; ++i) {
            if (i > first) {
                chunk += QChar::LineSeparator;
            }
            chunk += paragraphs[i];
        }
        if (m_width <= 0) {
            m_lines.append(chunk.split(QChar::LineSeparator));
            continue;
        }
        QTextLayout layout(chunk, m_font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(m_width);
            int length = line.textLength();
            if (length > 0 && chunk.at(line.textStart() + length - 1) == QChar::LineSeparator) {
                --length;
            }
            m_lines.append(chunk.mid(line.textStart(), length));
        }
        layout.endLayout();
    }
}
