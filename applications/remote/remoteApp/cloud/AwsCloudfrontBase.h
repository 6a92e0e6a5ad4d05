#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// A cloud component's CDN configuration: its distribution, precomputed signature, key-pair id and expiry,
// as the user's overrides file "~/.ixaawsconfig.ini" leaves them, and the signed requests built from them.
// The program holds no private key: a request only passes the CDN while the policy built here is byte for
// byte the text the signature was made over. Plain data; used on the thread of the component that owns it.
class AwsCloudfrontBase
{
public:
    AwsCloudfrontBase(const QString& distribution, const QByteArray& signature, const QDateTime& expiry,
                      const QString& componentName, const QByteArray& keyPairId);
    virtual ~AwsCloudfrontBase();

    QString distribution() const { return distributionId; }
    QString baseUrl() const { return base; }
    QByteArray keyPairId() const { return keyPair; }
    QByteArray policy() const { return encodedPolicy; }
    QByteArray signature() const { return signatureText; }
    QDateTime expiry() const { return expiryTime; }
    // Does not rebuild the policy: requests keep the policy of the expiry the signature was made for.
    void setExpiry(const QDateTime& expiry) { expiryTime = expiry; }
    QString componentName() const { return component; }
    QString cdnDomain() const { return domain; }

    // The base URL followed by path, with "Policy", "Signature" and "Key-Pair-Id" after any query of its own.
    QNetworkRequest signedRequest(const QString& path) const;

    static QString overridesFilePath();
    // The policy text for a base URL and an expiry in seconds since 1970, line feed included.
    static QByteArray policyText(const QString& baseUrl, qint64 epochSeconds);
    // The standard base64 of bytes made URL-safe the CDN's way ("+" -> "-", "=" -> "_", "/" -> "~").
    static QByteArray cdnBase64(const QByteArray& bytes);
    // A URL fit for a log line or the user interface: the signing query carries secrets, so it goes.
    static QUrl withoutQuery(const QUrl& url);

private:
    void applyOverrides();

    QString component;
    QString distributionId;
    QString base;
    QByteArray keyPair;
    QByteArray encodedPolicy;
    QByteArray signatureText;
    QDateTime expiryTime;
    QString domain;
};
