/*
 * Builds a camera network's passphrase from a configured prefix and a code computed from the
 * network's name. The code comes from a function looked up by name in a mutex-guarded registry
 * that starts out with the placeholder. An unknown scheme or a code of the wrong length becomes an
 * empty text, which passes up as an empty passphrase. Settings are read on each call, so a change
 * applies to the next one.
 */
#include "Serial2Pin.h"

#include "CameraLogging.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSettings>

namespace {

const char* const kSchemeKey = "camera/pinScheme";
const char* const kPrefixKey = "camera/passphrasePrefix";
const char* const kPlaceholderScheme = "placeholder";
constexpr int kPinLength = 6;
constexpr int kPrefixLength = 4;

struct SchemeRegistry
{
    QMutex mutex;
    QHash<QString, PinScheme> schemes{{QString::fromLatin1(kPlaceholderScheme), &placeholderPinFromNetworkName}};
};

SchemeRegistry& registry()
{
    // Built on first use, so a scheme may be registered even while other static objects are still
    // being initialised.
    static SchemeRegistry instance;
    return instance;
}

} // namespace

void registerPinScheme(const QString& name, PinScheme scheme)
{
    SchemeRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.schemes.insert(name, std::move(scheme));
}

QString pinFromNetworkName(const QString& networkName)
{
    const QString schemeName = QSettings().value(kSchemeKey, QString::fromLatin1(kPlaceholderScheme)).toString();
    // Copied out under the lock and called after it is released, so a scheme that itself registers
    // one does not deadlock on the mutex.
    PinScheme scheme;
    {
        SchemeRegistry& r = registry();
        QMutexLocker lock(&r.mutex);
        scheme = r.schemes.value(schemeName);
    }
    if (!scheme) {
        qCDebug(lcCamera) << "No PIN scheme registered under the configured name";
        return QString();
    }
    const QString pin = scheme(networkName);
    if (pin.size() != kPinLength) {
        qCDebug(lcCamera) << "The configured PIN scheme gave a code of the wrong length";
        return QString();
    }
    return pin;
}

QString placeholderPinFromNetworkName(const QString& networkName)
{
    // NOT the camera's derivation: a stand-in of the same form for builds and tests.
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // sizeof counts the terminating zero, so 33 - 1 leaves 32 characters.
    constexpr quint64 kAlphabetSize = sizeof(kAlphabet) - 1;
    quint64 hash = 14695981039346656037ull; // FNV-1a
    for (const char byte : networkName.toUtf8()) {
        // Where char is signed, a byte above 127 would be sign-extended and flip the upper bits of
        // the hash as well; the cast prevents that.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    QString pin;
    pin.reserve(kPinLength);
    for (int i = 0; i < kPinLength; ++i) {
        // The hash is written in base 32, lowest digit first: a hash of 35 gives 35 % 32 = 3, "D",
        // then 1, "B", then zeros, so "DBAAAA".
        pin.append(QLatin1Char(kAlphabet[hash % kAlphabetSize]));
        hash /= kAlphabetSize;
    }
    return pin;
}

QString cameraNetworkPassphrase(const QString& networkName)
{
    const QString prefix = QSettings().value(kPrefixKey).toString();
    if (prefix.isEmpty()) {
        qCDebug(lcCamera) << "The camera network passphrase prefix is not set";
        return QString();
    }
    if (prefix.size() != kPrefixLength) {
        qCDebug(lcCamera) << "The camera network passphrase prefix has the wrong length";
        return QString();
    }
    // Only a camera's own network name carries the code; any other network takes the prefix alone.
    if (!networkName.startsWith(QLatin1String("IXA_")))
        return prefix;
    const QString pin = pinFromNetworkName(networkName);
    if (pin.isEmpty())
        return QString();
    return prefix + pin;
}
