// Any network name, passphrase and SSID bytes through the Wi-Fi profile the switcher writes and the reading
// of it that makes NetworkManager's connection: either the texts hold what XML cannot carry and the switcher
// refuses them, or the profile read gives back the very name, key and bytes that went in.
// Input: one byte for the SSID's length (0 to 32), one for the name's length in UTF-16 units (0 to 63),
// the SSID's bytes, then the name and, in what is left, the key, as UTF-16 little-endian units, so that
// lone surrogates and U+FFFE come up as readily as controls.
#include "ProfileFields.h"
#include "WlanProfileXml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString utf16(const uint8_t* data, size_t units)
{
    QString text;
    text.reserve(int(units));
    for (size_t i = 0; i < units; ++i)
        text.append(QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8))));
    return text;
}

// XML 1.0's Char, on code points, as the recommendation gives it; a surrogate outside a pair is none.
bool carriedByXml(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char* what, const QString& name, const QString& key, const QByteArray& ssid)
{
    std::fprintf(stderr, "profile round trip: %s\n  name %s\n  key %s\n  ssid %s\n", what,
                 QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2).toHex().constData(),
                 QByteArray(reinterpret_cast<const char*>(key.utf16()), key.size() * 2).toHex().constData(),
                 ssid.toHex().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t at = 2;
    const size_t ssidLength = std::min<size_t>(data[0] % 33, size - at);
    const QByteArray ssid(reinterpret_cast<const char*>(data + at), int(ssidLength));
    at += ssidLength;
    const size_t nameUnits = std::min<size_t>(data[1] % 64, (size - at) / 2);
    const QString name = utf16(data + at, nameUnits);
    at += 2 * nameUnits;
    const QString key = utf16(data + at, (size - at) / 2);

    const bool refused = Wlan::firstCharacterXmlCannotCarry(name) >= 0 || Wlan::firstCharacterXmlCannotCarry(key) >= 0;
    if (refused != !(carriedByXml(name) && carriedByXml(key)))
        fail(refused ? "refused what XML carries" : "took what XML cannot carry", name, key, ssid);
    if (refused) {
        // The refusal's message shows the name whatever it holds.
        if (!carriedByXml(printableText(name)))
            fail("the refusal's text is not printable", name, key, ssid);
        return 0;
    }

    const QString xml = profileXml(name, ssid, securityXml(QStringLiteral("WPA2PSK"), QStringLiteral("AES"), key));
    const Wlan::ProfileFields read = Wlan::parseProfile(xml);
    if (read.valid != (!name.isEmpty() && !ssid.isEmpty()))
        fail(read.valid ? "read a profile without a name or an SSID" : "could not read the profile back", name, key,
             ssid);
    if (!read.valid)
        return 0;
    if (read.name != name)
        fail("another name read back", name, key, ssid);
    if (read.key != key)
        fail("another key read back", name, key, ssid);
    if (read.ssid != ssid)
        fail("other SSID bytes read back", name, key, ssid);
    if (read.authentication != QLatin1String("WPA2PSK"))
        fail("another authentication read back", name, key, ssid);
    return 0;
}
