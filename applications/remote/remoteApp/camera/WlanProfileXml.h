#pragma once

#include "WlanBackend.h"

#include <QString>

// Text helpers of the Wi-Fi switcher: the WPA2 personal profile it writes and the names it logs.

// The security block of a profile; every argument is XML-escaped.
QString securityXml(const QString& authentication, const QString& encryption, const QString& keyMaterial);
// The whole profile for network name (escaped) around an already built security block.
QString profileXml(const QString& name, const QString& security);
// The name's UTF-8 bytes as upper-case hexadecimal digits, no separators.
QString ssidHex(const QString& name);
// The network name carried by ssid, read as UTF-8; a length beyond the 32-byte field is cut to it.
QString ssidToString(const Wlan::Dot11Ssid& ssid);
// The reserved characters of XML as character references.
QString xmlEscaped(const QString& text);
// The name of an ACM notification code, empty for an unknown code.
QString acmNotificationName(quint32 code);
// The name of a notification source, empty for an unknown source.
QString notificationSourceName(quint32 source);
