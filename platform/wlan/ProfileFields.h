#pragma once

#include <QByteArray>
#include <QString>

namespace Wlan {

// What a profile XML says of a network: its name, its SSID's own bytes, its authentication and its key.
struct ProfileFields
{
    QString name;
    QByteArray ssid;
    QString authentication;
    QString key;
    bool valid = false;
};

// Reads a profile XML. Valid only for a well-formed document that names the network and gives an SSID of
// 1 to 32 bytes, and that holds no character XML cannot carry: a reader drops some of them without a
// word, so that the network read would not be the one written.
ProfileFields parseProfile(const QString& xml);

// The index of the first character of text that an XML 1.0 document cannot carry, or -1 when it has none:
// U+0000 and the other C0 controls but TAB, LF and CR, U+FFFE, U+FFFF, and a surrogate outside a pair.
int firstCharacterXmlCannotCarry(const QString& text);

} // namespace Wlan
