// The reading of profile XML that turns the switcher's profiles into NetworkManager connections, and the
// rule of what XML can carry that the switcher's writing shares with it.
#include "ProfileFields.h"

#include <gtest/gtest.h>

namespace {

// Puts the texts into the XML as they are, without escaping, so a case can pass a reference such
// as &#13; or a raw control character and the parser meets exactly that. The name is written
// twice, as the profile's name and as the SSID's name, while the hex is set on its own and may
// disagree with it.
QString document(const QString& nameText, const QString& hexText, const QString& keyText)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                          "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
                          "\t<name>%1</name>\r\n"
                          "\t<SSIDConfig><SSID><hex>%2</hex><name>%1</name></SSID></SSIDConfig>\r\n"
                          "\t<MSM><security><authEncryption><authentication>WPA2PSK</authentication>"
                          "</authEncryption><sharedKey><keyMaterial>%3</keyMaterial></sharedKey></security></MSM>\r\n"
                          "</WLANProfile>\r\n")
        .arg(nameText, hexText, keyText);
}

// The index counts UTF-16 code units from 0, and -1 means that XML can carry the whole text.
// Surrogates pass only as a pair; a lone one is reported at its own position, also when the text
// ends after it.
TEST(ProfileFields, CharactersXmlCannotCarryAreFound)
{
    // The U+0000 case gives fromUtf8 a length of 10, because the text would otherwise end at the
    // zero; nine characters stand before it, hence index 9.
    const struct
    {
        const char* what;
        QString text;
        int index;
    } cases[] = {
        {"empty", QString(), -1},
        {"plain", QStringLiteral("IXA_PC01000042"), -1},
        {"tab, line feed and carriage return", QStringLiteral("\t\n\r"), -1},
        {"U+0000 after a bracket", QString::fromUtf8("IXA_PC01]\0", 10), 9},
        {"C0 control", QStringLiteral("ab\x01"), 2},
        {"unit separator", QStringLiteral("\x1f"), 0},
        {"DEL and C1 controls", QString::fromUtf8("\x7f\xc2\x80\xc2\x9f"), -1},
        {"U+FFFD", QStringLiteral("\ufffd"), -1},
        {"U+FFFE", QStringLiteral("a") + QChar(0xFFFE), 1},
        {"U+FFFF", QString(QChar(0xFFFF)), 0},
        {"surrogate pair", QString::fromUtf8("\xf0\x9f\x98\x80x"), -1},
        {"lone high surrogate", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), 1},
        {"high surrogate at the end", QStringLiteral("a") + QChar(0xD83D), 1},
        {"lone low surrogate", QString(QChar(0xDE00)), 0},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the label tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(Wlan::firstCharacterXmlCannotCarry(c.text), c.index) << c.what;
}

// A finding of the round trip's fuzzer goes into this table.
TEST(ProfileFields, ReadsTheNetworkTheDocumentNamesOrNone)
{
    // Hex decides the SSID even where the SSID's name differs: 49 gives "I" whatever the name
    // says. XML turns a bare carriage return into a line feed, but one written as &#13; survives,
    // so "k&#13;" before a line feed reads as k, CR, LF. An SSID has at most 32 bytes: 64 digits
    // of 4 give 32 bytes of 0x44 ("D") and pass, 66 digits give 33 bytes and fail.
    const struct
    {
        const char* what;
        QString xml;
        // Where this is false, the three expected values below are left empty and the loop does
        // not compare them.
        bool valid;
        QString name;
        // Bytes rather than text, since an SSID can hold zeros and bytes that are not UTF-8. The
        // case that begins with a zero byte therefore states its length of 3.
        QByteArray ssid;
        QString key;
    } cases[] = {
        {"plain", document(QStringLiteral("IXA_PC01"), QStringLiteral("4958415F50433031"), QStringLiteral("k")), true,
         QStringLiteral("IXA_PC01"), "IXA_PC01", QStringLiteral("k")},
        {"carriage returns as references",
         document(QStringLiteral("IXA&#13;PC"), QStringLiteral("49"), QStringLiteral("k&#13;\n")), true,
         QStringLiteral("IXA\rPC"), "I", QStringLiteral("k\r\n")},
        {"a bare carriage return is a line end", document(QStringLiteral("IXA\rPC"), QStringLiteral("49"), QString()),
         true, QStringLiteral("IXA\nPC"), "I", QString()},
        // A reader drops this U+0000 without an error: the document names another network.
        {"U+0000 after a bracket",
         document(QString::fromUtf8("IXA_PC01]\0", 10), QStringLiteral("4958415F504330315D00"), QStringLiteral("k")),
         false, QString(), QByteArray(), QString()},
        {"control character", document(QStringLiteral("IXA\x01"), QStringLiteral("49"), QStringLiteral("k")), false,
         QString(), QByteArray(), QString()},
        {"control character as a reference", document(QStringLiteral("IXA&#1;"), QStringLiteral("49"), QString()),
         false, QString(), QByteArray(), QString()},
        {"U+FFFE", document(QStringLiteral("IXA") + QChar(0xFFFE), QStringLiteral("49"), QString()), false, QString(),
         QByteArray(), QString()},
        {"bytes XML cannot carry, as hex", document(QStringLiteral("IXA"), QStringLiteral("00011F"), QString()), true,
         QStringLiteral("IXA"), QByteArray("\0\x01\x1f", 3), QString()},
        {"hex in lower case, between blanks", document(QStringLiteral("IXA"), QStringLiteral(" ff0a\r\n"), QString()),
         true, QStringLiteral("IXA"), "\xff\n", QString()},
        {"a stray character in the hex", document(QStringLiteral("IXA"), QStringLiteral("49Z8"), QString()), false,
         QString(), QByteArray(), QString()},
        {"an odd count of hex digits", document(QStringLiteral("IXA"), QStringLiteral("495"), QString()), false,
         QString(), QByteArray(), QString()},
        {"no hex: the name's UTF-8",
         QStringLiteral("<WLANProfile><name>N</name><SSIDConfig><SSID><name>\u00e9</name></SSID></SSIDConfig>"
                        "</WLANProfile>"),
         true, QStringLiteral("N"), "\xc3\xa9", QString()},
        {"33 bytes", document(QStringLiteral("IXA"), QString(66, QLatin1Char('4')), QString()), false, QString(),
         QByteArray(), QString()},
        {"32 bytes", document(QStringLiteral("IXA"), QString(64, QLatin1Char('4')), QString()), true,
         QStringLiteral("IXA"), QByteArray(32, 'D'), QString()},
        {"no name", document(QString(), QStringLiteral("49"), QString()), false, QString(), QByteArray(), QString()},
        {"not well-formed", QStringLiteral("<WLANProfile><name>IXA</name><SSIDConfig><SSID><hex>49</hex>"), false,
         QString(), QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Wlan::ProfileFields fields = Wlan::parseProfile(c.xml);
        EXPECT_EQ(fields.valid, c.valid);
        // The fields mean something only when both sides are valid; a wrong flag has already been
        // reported by the line above.
        if (!c.valid || !fields.valid)
            continue;
        EXPECT_EQ(fields.name.toStdU16String(), c.name.toStdU16String());
        // Hex keeps zeros and unprintable bytes readable in a failure message.
        EXPECT_EQ(fields.ssid.toHex().toStdString(), c.ssid.toHex().toStdString());
        EXPECT_EQ(fields.key.toStdU16String(), c.key.toStdU16String());
    }
}

} // namespace
