#pragma once

#include <QMetaEnum>
#include <QNetworkReply>
#include <QString>

// The enumerator's name of a network error ("ConnectionRefusedError"), as the log lines give it.
inline QString networkErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}
