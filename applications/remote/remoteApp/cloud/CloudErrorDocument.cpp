/*
 * Reads an error document in one streaming pass, collecting the two time texts first and
 * converting them only once the skew code has been seen. For any other document both times
 * therefore stay invalid.
 */
#include "CloudErrorDocument.h"

#include <QTimeZone>
#include <QXmlStreamReader>

CloudErrorDocument CloudErrorDocument::parse(const QByteArray& body)
{
    CloudErrorDocument document;
    QString requestText;
    QString serverText;
    QXmlStreamReader xml(body);
    QString current;
    bool inError = false;
    // A syntax error also makes atEnd() true, so the loop ends there and keeps what it has read.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            current = xml.name().toString();
            if (current == QLatin1String("Error"))
                inError = true;
        } else if (token == QXmlStreamReader::EndElement) {
            // Otherwise text after a closed child would still count as that child's content.
            current.clear();
        } else if (token == QXmlStreamReader::Characters && inError && !xml.isWhitespace()) {
            if (current == QLatin1String("Code") && xml.text() == QLatin1String("RequestTimeTooSkewed"))
                document.skew = true;
            else if (current == QLatin1String("RequestTime"))
                requestText = xml.text().toString();
            else if (current == QLatin1String("ServerTime"))
                serverText = xml.text().toString();
        }
    }
    if (document.skew) {
        QDateTime request = QDateTime::fromString(requestText, QStringLiteral("yyyyMMddTHHmmssZ"));
        if (request.isValid()) {
            // Changes only how the digits are read, not the digits: they were parsed as local time
            // but are UTC.
            request.setTimeSpec(Qt::UTC);
            document.requestTime = request;
        }
        document.serverTime = QDateTime::fromString(serverText, Qt::ISODate);
    }
    return document;
}

QString CloudErrorDocument::differenceText() const
{
    const qint64 difference = qAbs(serverTime.toMSecsSinceEpoch() - requestTime.toMSecsSinceEpoch());
    // The difference is treated as a moment after the epoch, whose first day is day 1, hence the
    // minus one below: 25 hours gives day 2, 01:00:00, and so "1 days 01:00:00".
    const QDateTime span = QDateTime::fromMSecsSinceEpoch(difference, Qt::UTC);
    return QStringLiteral("%1 days %2")
        .arg(span.date().day() - 1)
        .arg(span.time().toString(QStringLiteral("HH:mm:ss")));
}
