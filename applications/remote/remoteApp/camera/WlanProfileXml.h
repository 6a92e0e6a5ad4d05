#pragma once

#include "WlanBackend.h"

#include <QByteArray>
#include <QString>

// Text helpers of the Wi-Fi switcher: the WPA2 personal profile it writes and the names it logs.

// Every text goes into the profile so that a reader gets it back as it was; a text that holds what XML
// cannot carry (Wlan::firstCharacterXmlCannotCarry) has no profile and is refused before one is built.

// The security block of a profile; every argument is XML-escaped.
QString securityXml(const QString& authentication, const QString& encryption, const QString& keyMaterial);
// The whole profile for network name (escaped) around an already built security block. ssid is the
// access point's own bytes, which a name not in UTF-8 shows only with U+FFFD.
QString profileXml(const QString& name, const QByteArray& ssid, const QString& security);
// The SSID's bytes as upper-case hexadecimal digits, no separators.
QString ssidHex(const QByteArray& ssid);
// The network name carried by ssid, read as UTF-8 (U+FFFD for what is not); a length beyond the 32-byte
// field is cut to it.
QString ssidToString(const Wlan::Dot11Ssid& ssid);
// The reserved characters of XML, and CR, which a reader would take for a line end, as character references.
QString xmlEscaped(const QString& text);
// text with each character XML cannot carry written as <U+XXXX>, for a message about it.
QString printableText(const QString& text);
// The name of an ACM notification code, empty for an unknown code.
QString acmNotificationName(quint32 code);
// The name of a notification source, empty for an unknown source.
QString notificationSourceName(quint32 source);
