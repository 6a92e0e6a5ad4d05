/*
 * Builds the XML of a WPA2 personal profile and turns SSIDs, characters and notification codes
 * into text. A profile is made from the inside out: securityXml escapes its arguments and fills
 * the security block, then profileXml puts that block, the escaped name and the SSID's hexadecimal
 * digits into the outer template. The functions keep no state, and the templates and the name
 * table are constant. Characters that XML cannot carry are not filtered while building, so the
 * caller checks for them first; printableText makes them visible for a message.
 */
#include "WlanProfileXml.h"

#include "ProfileFields.h"

namespace {

// %1 stands twice, so one argument fills both the profile's name and the SSID's name. %3 has no
// indentation or line end of its own, because the security block brings both. The manual
// connection mode keeps Windows from joining the network by itself.
const char* const kProfileTemplate =
    "<?xml version=\"1.0\"?>\r\n"
    "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
    "\t<name>%1</name>\r\n"
    "\t<SSIDConfig>\r\n"
    "\t\t<SSID>\r\n"
    "\t\t\t<hex>%2</hex>\r\n"
    "\t\t\t<name>%1</name>\r\n"
    "\t\t</SSID>\r\n"
    "\t</SSIDConfig>\r\n"
    "\t<connectionType>ESS</connectionType>\r\n"
    "\t<connectionMode>manual</connectionMode>\r\n"
    "\t<MSM>\r\n"
    "%3"
    "\t</MSM>\r\n"
    "\t<MacRandomization xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v3\">\r\n"
    "\t\t<enableRandomization>false</enableRandomization>\r\n"
    "\t</MacRandomization>\r\n"
    "</WLANProfile>\r\n";

// With protected set to false the key stands in keyMaterial as plain text, so the finished XML is
// as secret as the passphrase. The block starts with two tabs and ends with CR LF to fit the place
// of %3 in kProfileTemplate.
const char* const kSecurityTemplate = "\t\t<security>\r\n"
                                      "\t\t\t<authEncryption>\r\n"
                                      "\t\t\t\t<authentication>%1</authentication>\r\n"
                                      "\t\t\t\t<encryption>%2</encryption>\r\n"
                                      "\t\t\t\t<useOneX>false</useOneX>\r\n"
                                      "\t\t\t</authEncryption>\r\n"
                                      "\t\t\t<sharedKey>\r\n"
                                      "\t\t\t\t<keyType>passPhrase</keyType>\r\n"
                                      "\t\t\t\t<protected>false</protected>\r\n"
                                      "\t\t\t\t<keyMaterial>%3</keyMaterial>\r\n"
                                      "\t\t\t</sharedKey>\r\n"
                                      "\t\t</security>\r\n";

// Indexed by the notification code, so an entry's position is its meaning: code 10 gives
// connection_complete. Entry 0 is a placeholder, and inserting or removing a line shifts the names
// after it.
const char* const kAcmNames[] = {
    "",
    "wlan_notification_acm_autoconf_enabled",
    "wlan_notification_acm_autoconf_disabled",
    "wlan_notification_acm_background_scan_enabled",
    "wlan_notification_acm_background_scan_disabled",
    "wlan_notification_acm_bss_type_change",
    "wlan_notification_acm_power_setting_change",
    "wlan_notification_acm_scan_complete",
    "wlan_notification_acm_scan_fail",
    "wlan_notification_acm_connection_start",
    "wlan_notification_acm_connection_complete",
    "wlan_notification_acm_connection_attempt_fail",
    "wlan_notification_acm_filter_list_change",
    "wlan_notification_acm_interface_arrival",
    "wlan_notification_acm_interface_removal",
    "wlan_notification_acm_profile_change",
    "wlan_notification_acm_profile_name_change",
    "wlan_notification_acm_profiles_exhausted",
    "wlan_notification_acm_network_not_available",
    "wlan_notification_acm_network_available",
    "wlan_notification_acm_disconnecting",
    "wlan_notification_acm_disconnected",
    "wlan_notification_acm_adhoc_network_state_change",
    "wlan_notification_acm_profile_unblocked",
    "wlan_notification_acm_screen_power_change",
    "wlan_notification_acm_profile_blocked",
    "wlan_notification_acm_scan_list_refresh",
};

} // namespace

QString xmlEscaped(const QString& text)
{
    // One walk over the input, whose output is not scanned again, so the & of a reference just
    // written is not escaped a second time: a<b becomes a&#60;b. Tab and LF pass unchanged.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&#38;");
            break;
        case '<':
            out += QLatin1String("&#60;");
            break;
        case '>':
            out += QLatin1String("&#62;");
            break;
        case '"':
            out += QLatin1String("&#34;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The templates are filled in one pass: a name or key that itself holds "%2" or "%3" must not
// have later arguments substituted into it.
QString securityXml(const QString& authentication, const QString& encryption, const QString& keyMaterial)
{
    return QString::fromLatin1(kSecurityTemplate)
        .arg(xmlEscaped(authentication), xmlEscaped(encryption), xmlEscaped(keyMaterial));
}

QString profileXml(const QString& name, const QByteArray& ssid, const QString& security)
{
    // security goes in as it is, because it is markup already and escaping would turn its tags
    // into text. The hexadecimal digits need no escaping.
    return QString::fromLatin1(kProfileTemplate).arg(xmlEscaped(name), ssidHex(ssid), security);
}

QString ssidHex(const QByteArray& ssid)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(ssid.size() * 2);
    for (const char byte : ssid) {
        // char may be signed, and a byte such as 0xC3 would then shift to a negative index. As
        // unsigned it gives 12 and 3, the digits C3.
        const auto value = static_cast<unsigned char>(byte);
        hex.append(QLatin1Char(kDigits[value >> 4]));
        hex.append(QLatin1Char(kDigits[value & 0x0F]));
    }
    return hex;
}

QString ssidToString(const Wlan::Dot11Ssid& ssid)
{
    // All of the bytes: a U+0000 does not end a name.
    const QByteArray bytes = ssid.toBytes();
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString printableText(const QString& text)
{
    QString out;
    QString rest = text;
    // Each round copies the text before the character, writes the character's code and cuts both
    // off rest, so i always counts from the start of what is left. An "a", U+0001 and "b" come out
    // as a<U+0001>b.
    for (int i = Wlan::firstCharacterXmlCannotCarry(rest); i >= 0; i = Wlan::firstCharacterXmlCannotCarry(rest)) {
        out += rest.leftRef(i);
        out += QStringLiteral("<U+%1>").arg(
            QString::number(rest.at(i).unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        rest = rest.mid(i + 1);
    }
    return out + rest;
}

QString acmNotificationName(quint32 code)
{
    // The table has 27 entries, so codes 0 to 26 are looked up and larger ones give the empty
    // text. Code 0 gives it too, through its placeholder.
    if (code >= sizeof(kAcmNames) / sizeof(kAcmNames[0]))
        return QString();
    return QString::fromLatin1(kAcmNames[code]);
}

QString notificationSourceName(quint32 source)
{
    // The whole value is compared, so a mask that combines two sources gives the empty text.
    switch (source) {
    case Wlan::SourceNone:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_NONE");
    case Wlan::SourceOneX:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_ONEX");
    case Wlan::SourceAcm:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_ACM");
    case Wlan::SourceMsm:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_MSM");
    case Wlan::SourceSecurity:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_SECURITY");
    case Wlan::SourceIhv:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_IHV");
    case Wlan::SourceHnwk:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_HNWK");
    case Wlan::SourceAll:
        return QStringLiteral("WLAN_NOTIFICATION_SOURCE_ALL");
    default:
        return QString();
    }
}
