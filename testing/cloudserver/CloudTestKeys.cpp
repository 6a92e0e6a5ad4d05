/*
 * Makes the key material with OpenSSL, then signs and checks CDN policies with it. The constructor
 * creates a self-signed authority, lets it sign a server certificate, and exports both
 * certificates and the server's private key as PEM text; only the RSA key is kept as a live
 * OpenSSL object. Failures checked during setup throw through check(), while signing reports
 * failure as an empty array and verifying as false. Both use the same RSA key and the same
 * URL-safe base64 helpers.
 */
#include "CloudTestKeys.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace {

// Turns an OpenSSL free function into a deleter type, so that the pointers below release their
// object on every way out, including a throw from check().
template <typename T, void (*Free)(T*)>
struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// The TLS keys are elliptic (made in a millisecond); only the CDN key has to be RSA.
KeyPtr makeEcKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EC key generation failed");
    return key;
}

KeyPtr makeRsaKey()
{
    KeyPtr key(EVP_RSA_gen(2048));
    check(key != nullptr, "RSA key generation failed");
    return key;
}

QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    // The memory belongs to the BIO, so it has to be copied before the caller's BioPtr frees it.
    long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// The value "hash" is computed from the public key of cert, so that key must be set before this is
// called.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "certificate extension failed");
    // X509_add_ext appends a copy (-1 means at the end), so the extension made here still has to
    // be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With a null issuer the certificate is self-signed: it names itself as issuer, and the caller
// must pass the certificate's own key as issuerKey.
CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                        bool authority)
{
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new failed");
    // X.509 versions are stored counting from zero, so 2 means version 3, which extensions
    // require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ixa Remote tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The subject must be complete by now, because a self-signed certificate copies it as its
    // issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:*.cdn.test");
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's size, hence the comparison with zero.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "certificate signing failed");
    return cert;
}

QByteArray certPem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509 failed");
    return bioText(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey failed");
    return bioText(bio.get());
}

} // namespace

const CloudTestKeys& CloudTestKeys::instance()
{
    static CloudTestKeys keys;
    return keys;
}

CloudTestKeys::CloudTestKeys()
{
    // The authority's private key is local: it is freed when the constructor ends, so no further
    // certificate can be signed with it.
    KeyPtr caKey = makeEcKey();
    CertPtr caCert = makeCertificate(caKey.get(), "Ixa Remote test CA", nullptr, caKey.get(), 1, true);
    KeyPtr serverKey = makeEcKey();
    CertPtr serverCert = makeCertificate(serverKey.get(), "*.cdn.test", caCert.get(), caKey.get(), 2, false);
    caCertPem = certPem(caCert.get());
    serverCertPem = certPem(serverCert.get());
    serverKeyPemText = keyPem(serverKey.get());
    // From here the destructor owns the key. It does not run when a constructor throws, so the raw
    // pointer is taken only after the last step that can.
    cdnKey = makeRsaKey().release();
}

CloudTestKeys::~CloudTestKeys()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(cdnKey));
}

QByteArray CloudTestKeys::signPolicy(const QByteArray& policy) const
{
    std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
    size_t length = 0;
    // The call without an output buffer only asks for the maximum signature size, 256 bytes for
    // this key; the second call writes the signature and sets length to its real size.
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, static_cast<EVP_PKEY*>(cdnKey)) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(policy.constData()),
                       size_t(policy.size())) != 1)
        return QByteArray();
    QByteArray signature(int(length), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(policy.constData()), size_t(policy.size())) != 1)
        return QByteArray();
    signature.resize(int(length));
    return toCdnBase64(signature);
}

bool CloudTestKeys::verifyPolicy(const QByteArray& policy, const QByteArray& signature) const
{
    const QByteArray raw = fromCdnBase64(signature);
    if (raw.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, static_cast<EVP_PKEY*>(cdnKey)) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()),
                            reinterpret_cast<const unsigned char*>(policy.constData()), size_t(policy.size())) == 1;
}

QByteArray CloudTestKeys::toCdnBase64(const QByteArray& bytes)
{
    QByteArray text = bytes.toBase64();
    // The substitutes do not occur in standard base64, so the mapping can be undone. The bytes FB
    // FF encode to "+/8=" and become "-~8_".
    text.replace('+', '-').replace('=', '_').replace('/', '~');
    return text;
}

QByteArray CloudTestKeys::fromCdnBase64(const QByteArray& text)
{
    QByteArray standard = text;
    standard.replace('-', '+').replace('_', '=').replace('~', '/');
    // Without this option Qt skips characters outside the alphabet, and damaged text could still
    // decode. Malformed text gives an empty array, which callers treat as a refusal.
    auto result = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}
