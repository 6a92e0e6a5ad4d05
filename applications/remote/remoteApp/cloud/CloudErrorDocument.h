#pragma once

#include <QByteArray>
#include <QDateTime>

// What the object store's XML error document says about a clock-skew answer: an "Error" element whose
// "Code" is "RequestTimeTooSkewed", with "RequestTime" ("yyyyMMddTHHmmssZ", UTC) and "ServerTime"
// (ISO 8601). A malformed document counts as far as it could be read.
class CloudErrorDocument
{
public:
    static CloudErrorDocument parse(const QByteArray& body);

    bool isTimeSkew() const { return skew; }
    // Both times parsed.
    bool timesValid() const { return requestTime.isValid() && serverTime.isValid(); }
    QDateTime requestTimeUtc() const { return requestTime; }
    QDateTime serverTimeUtc() const { return serverTime; }
    // "<days> days HH:mm:ss" of the absolute difference between the two times.
    QString differenceText() const;

private:
    bool skew = false;
    QDateTime requestTime;
    QDateTime serverTime;
};
