#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The camera network's PIN code, derived from the network name each time a connection is
// prepared and never stored. The derivation is a scheme chosen by the setting
// "camera/pinScheme"; the one shipped here ("placeholder", the default) only has the form of the
// camera's code, not its value: the camera's own scheme is registered by the product build.
// Neither the code nor a passphrase built from it is ever logged.
class Serial2Pin : public QObject
{
    Q_OBJECT
};

using PinScheme = std::function<QString(const QString& networkName)>;

// Makes a scheme selectable by name; a later registration of the same name replaces it.
void registerPinScheme(const QString& name, PinScheme scheme);

// The six-character code of the scheme the setting names. Deterministic; an unknown scheme gives
// an empty text (logged without any value), so that no connection is tried with a wrong key.
QString pinFromNetworkName(const QString& networkName);

// The placeholder scheme itself: six characters of its own alphabet from a hash of the name.
QString placeholderPinFromNetworkName(const QString& networkName);

// The passphrase of the camera network: the four-character prefix of the setting
// "camera/passphrasePrefix" (no value lives in the code) followed by the PIN code when the name is
// a camera's ("IXA_..."), the prefix alone otherwise. Empty when the prefix is unset or malformed
// or no code could be made.
QString cameraNetworkPassphrase(const QString& networkName);
