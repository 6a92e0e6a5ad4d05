/*
 * Turns profile XML into ProfileFields in one forward pass. parseProfile first has the text
 * scanned for characters XML cannot carry, then streams the elements, with two flags that tell the
 * SSID's name from the profile's and let hex bytes win over that name. valid is set last, from the
 * reader's final state and the collected fields, so a caller has to test it before using the rest.
 */
#include "ProfileFields.h"

#include "WlanBackend.h"

#include <QXmlStreamReader>

namespace Wlan {

namespace {

// The SSID's hexadecimal digits, two a byte; empty for anything else, so that a stray character is
// not skipped over into another network's bytes.
QByteArray bytesOfHex(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.size() % 2 != 0)
        return QByteArray();
    for (const QChar c : digits)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return QByteArray();
    return QByteArray::fromHex(digits.toLatin1());
}

} // namespace

int firstCharacterXmlCannotCarry(const QString& text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20) {
            if (c != 0x09 && c != 0x0A && c != 0x0D)
                return i;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= size || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return i;
            // U+1F600 is the pair D83D DE00: D83D is accepted because DE00 follows, and this extra
            // step keeps the loop from meeting DE00 next and taking it for a lone half.
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return i;
        }
    }
    return -1;
}

ProfileFields parseProfile(const QString& xml)
{
    ProfileFields fields;
    if (firstCharacterXmlCannotCarry(xml) >= 0)
        return fields;
    QXmlStreamReader reader(xml);
    bool inSsid = false;
    bool hexSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef element = reader.name();
            if (element == QLatin1String("SSID")) {
                inSsid = true;
            } else if (element == QLatin1String("name") && !inSsid) {
                fields.name = reader.readElementText();
            } else if (element == QLatin1String("hex") && inSsid) {
                fields.ssid = bytesOfHex(reader.readElementText());
                // Set even when the digits were bad: the SSID is then empty and the profile
                // invalid, whether hex or name comes first.
                hexSeen = true;
            } else if (element == QLatin1String("name") && inSsid && !hexSeen) {
                // Without its bytes the SSID is the name's UTF-8.
                fields.ssid = reader.readElementText().toUtf8();
            } else if (element == QLatin1String("authentication")) {
                fields.authentication = reader.readElementText();
            } else if (element == QLatin1String("keyMaterial")) {
                fields.key = reader.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("SSID")) {
            inSsid = false;
        }
    }
    // A missing key or authentication does not make the profile invalid; one read back has no key.
    fields.valid = !reader.hasError() && !fields.name.isEmpty() && !fields.ssid.isEmpty() &&
                   fields.ssid.size() <= int(MaxSsidLength);
    return fields;
}

} // namespace Wlan
