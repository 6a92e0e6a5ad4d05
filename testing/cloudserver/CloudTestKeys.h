#pragma once

#include <QByteArray>

// The keys of the loopback cloud, made once per process with OpenSSL: a test certificate authority and the
// "*.cdn.test" server certificate it signed (P-256 keys), and the CDN's signing key pair (RSA 2048, so that
// a signature is 344 characters of the CDN's URL-safe base64). Nothing here is ever used outside tests.
// Made on first use under a function-local static; read-only afterwards, so any thread may read it.
class CloudTestKeys
{
public:
    static const CloudTestKeys& instance();

    QByteArray caCertificatePem() const { return caCertPem; }
    QByteArray serverCertificatePem() const { return serverCertPem; }
    QByteArray serverKeyPem() const { return serverKeyPemText; }

    // The CDN's signature over a policy text: RSA with SHA-1, PKCS #1 v1.5, in the CDN's URL-safe base64.
    QByteArray signPolicy(const QByteArray& policy) const;
    // True when signature (URL-safe base64) is the CDN key's signature over policy.
    bool verifyPolicy(const QByteArray& policy, const QByteArray& signature) const;

    // Standard base64 made URL-safe the CDN's way ("+" -> "-", "=" -> "_", "/" -> "~") and back.
    static QByteArray toCdnBase64(const QByteArray& bytes);
    static QByteArray fromCdnBase64(const QByteArray& text);

    CloudTestKeys(const CloudTestKeys&) = delete;
    CloudTestKeys& operator=(const CloudTestKeys&) = delete;

private:
    CloudTestKeys();
    ~CloudTestKeys();

    QByteArray caCertPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPemText;
    void* cdnKey = nullptr; // EVP_PKEY*
};
