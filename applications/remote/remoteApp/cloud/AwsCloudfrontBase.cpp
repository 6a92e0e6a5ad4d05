/*
 * Builds the addresses and signing queries for one CDN component. The constructor applies the
 * user's overrides before it derives the base URL, and the base URL before the policy that names
 * it, so each step sees the final values. signedRequest() then only joins the stored policy,
 * signature and key-pair id to a path; no signature is computed here.
 */
#include "AwsCloudfrontBase.h"

#include "CloudSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <limits>

AwsCloudfrontBase::AwsCloudfrontBase(const QString& distribution, const QByteArray& signature, const QDateTime& expiry,
                                     const QString& componentName, const QByteArray& keyPairId)
    : component(componentName)
    , distributionId(distribution)
    , keyPair(keyPairId)
    , signatureText(signature)
    , expiryTime(expiry)
    , domain(CloudSettings::cdnDomain())
{
    applyOverrides();
    base = QStringLiteral("https://") + distributionId + QLatin1Char('.') + domain + QLatin1Char('/');
    // An invalid expiry, for instance an overriding date that is not ISO text, leaves the policy
    // empty, and signedRequest() then sends an empty "Policy" value.
    if (expiryTime.isValid()) {
        const qint64 seconds = expiryTime.toMSecsSinceEpoch() / 1000;
        // The policy carries the seconds as a signed 32-bit number; outside it no policy can be written.
        if (seconds >= 0 && seconds <= std::numeric_limits<qint32>::max())
            encodedPolicy = cdnBase64(policyText(base, seconds));
    }
}

AwsCloudfrontBase::~AwsCloudfrontBase() = default;

QString AwsCloudfrontBase::overridesFilePath()
{
    return QDir::homePath() + QStringLiteral("/.ixaawsconfig.ini");
}

void AwsCloudfrontBase::applyOverrides()
{
    const QString path = overridesFilePath();
    if (!QFileInfo::exists(path))
        return;
    QSettings overrides(path, QSettings::IniFormat);
    // The group must match the component name exactly, including case. Each key replaces its value
    // on its own, and absent keys keep what the constructor was given. A new distribution or
    // expiry changes the policy text, so it needs a signature made over that text.
    if (!component.isEmpty() && overrides.childGroups().contains(component, Qt::CaseSensitive)) {
        overrides.beginGroup(component);
        if (overrides.contains(QStringLiteral("DEFAULT_DISTRIBUTION")))
            distributionId = overrides.value(QStringLiteral("DEFAULT_DISTRIBUTION")).toString();
        if (overrides.contains(QStringLiteral("EXPIRY_DATE")))
            expiryTime = QDateTime::fromString(overrides.value(QStringLiteral("EXPIRY_DATE")).toString(), Qt::ISODate);
        if (overrides.contains(QStringLiteral("DEFAULT_SIGNATURE")))
            signatureText = overrides.value(QStringLiteral("DEFAULT_SIGNATURE")).toString().toUtf8();
        overrides.endGroup();
    }
    // Read after endGroup(), at the top level of the file, so this key applies whatever the
    // component is called.
    if (overrides.contains(QStringLiteral("AccessId")))
        keyPair = overrides.value(QStringLiteral("AccessId")).toString().toUtf8();
}

QByteArray AwsCloudfrontBase::policyText(const QString& baseUrl, qint64 epochSeconds)
{
    QString text = QStringLiteral("{\"Statement\":[{\"Resource\":\"%1\",\"Condition\":{\"DateLessThan\":{\"AWS:"
                                  "EpochTime\":%2}}}]}\n")
                       .arg(baseUrl + QLatin1Char('*'))
                       .arg(epochSeconds);
    // The template has no spaces of its own, so this only affects the base URL. The closing line
    // feed stays.
    text.remove(QLatin1Char(' '));
    return text.toLatin1();
}

QByteArray AwsCloudfrontBase::cdnBase64(const QByteArray& bytes)
{
    QByteArray text = bytes.toBase64();
    // The bytes FB FF encode to "+/8=" and leave here as "-~8_". No replacement produces a
    // character that a later one looks for.
    text.replace('+', '-').replace('=', '_').replace('/', '~');
    return text;
}

QUrl AwsCloudfrontBase::withoutQuery(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QNetworkRequest AwsCloudfrontBase::signedRequest(const QString& path) const
{
    QUrl url(base + path, QUrl::TolerantMode);
    // Taken fully encoded so that an escaped "&" inside a value is not turned into a separator. A
    // path "a?x=1" ends up as "a?x=1&Policy=...".
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    // Percent-encoding leaves "-", "_" and "~" alone, so text from cdnBase64() passes through
    // unchanged.
    query +=
        QStringLiteral("Policy=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(encodedPolicy))) +
        QStringLiteral("&Signature=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(signatureText))) +
        QStringLiteral("&Key-Pair-Id=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(keyPair)));
    url.setQuery(query, QUrl::TolerantMode);
    return QNetworkRequest(url);
}
