/*
 * Tests how a camera network's name becomes a six-character code, and how that code, put after a
 * stored four-character prefix, becomes the passphrase. The prefix and the scheme that makes the
 * code are both taken from the settings, so the tests steer the result by writing settings before
 * a call. Unusable settings are answered with an empty string, not with a partial or default
 * result.
 */
#include "Serial2Pin.h"
#include "CapturedLog.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");

// Settings of a private folder, so that no user configuration is read or written.
class PassphraseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("IxaPinTest"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings().clear();
    }
    void TearDown() override { QSettings().clear(); }

    QTemporaryDir folder;
};

TEST_F(PassphraseTest, PlaceholderCodeHasTheFormAndIsTheSameForTheSameName)
{
    const QStringList names{QStringLiteral("IXA_PC00001234"), QStringLiteral("IXA_PC00001235"),
                            QStringLiteral("IXA_PC99999999"), QString(), QStringLiteral("Ünïcode net")};
    QStringList codes;
    for (const QString& name : names) {
        const QString pin = pinFromNetworkName(name);
        ASSERT_EQ(pin.size(), 6) << name.toStdString();
        for (const QChar c : pin)
            EXPECT_TRUE(kAlphabet.contains(c)) << name.toStdString();
        EXPECT_EQ(pinFromNetworkName(name), pin);
        // With the settings cleared no scheme is chosen, and the placeholder is the default.
        EXPECT_EQ(placeholderPinFromNetworkName(name), pin);
        codes.append(pin);
    }
    codes.removeDuplicates();
    EXPECT_EQ(codes.size(), names.size()) << "neighbouring names should not share a code";
}

TEST_F(PassphraseTest, TheSettingChoosesTheScheme)
{
    // The last six characters of IXA_PC00001234 are 001234, which reversed give 432100.
    registerPinScheme(QStringLiteral("reversed-tail"), [](const QString& name) {
        QString tail = name.right(6);
        std::reverse(tail.begin(), tail.end());
        return tail;
    });
    registerPinScheme(QStringLiteral("too-short"), [](const QString&) { return QStringLiteral("ABC"); });

    struct Case
    {
        const char* scheme;
        QString expected;
    };
    // A code that is not six characters long and an unknown scheme both give an empty string;
    // neither falls back to the placeholder.
    const Case cases[] = {
        {"reversed-tail", QStringLiteral("432100")},
        {"placeholder", placeholderPinFromNetworkName(QStringLiteral("IXA_PC00001234"))},
        {"too-short", QString()},
        {"not-registered", QString()},
    };
    for (const Case& c : cases) {
        QSettings().setValue(QStringLiteral("camera/pinScheme"), QString::fromLatin1(c.scheme));
        EXPECT_EQ(pinFromNetworkName(QStringLiteral("IXA_PC00001234")), c.expected) << c.scheme;
    }
}

TEST_F(PassphraseTest, PassphraseIsThePrefixAndTheCodeAndNeitherIsLogged)
{
    const QString name = QStringLiteral("IXA_PC00004711");
    const QString pin = pinFromNetworkName(name);
    // Made after the code was derived, so the lines checked below come from
    // cameraNetworkPassphrase() alone.
    CapturedLog log;

    struct Case
    {
        QVariant prefix;
        bool valid;
    };
    // An invalid variant stands for a missing setting. The prefix must be exactly four characters:
    // 4 + 6 gives a passphrase of 10, while three or five give none.
    const Case cases[] = {{QVariant(), false},
                          {QStringLiteral("Qz7!"), true},
                          {QStringLiteral("Qz7"), false},
                          {QStringLiteral("Qz7!x"), false}};
    for (const Case& c : cases) {
        if (c.prefix.isValid())
            QSettings().setValue(QStringLiteral("camera/passphrasePrefix"), c.prefix);
        else
            QSettings().remove(QStringLiteral("camera/passphrasePrefix"));
        const QString passphrase = cameraNetworkPassphrase(name);
        if (c.valid) {
            EXPECT_EQ(passphrase.size(), 10);
            EXPECT_EQ(passphrase, c.prefix.toString() + pin);
        } else {
            EXPECT_TRUE(passphrase.isEmpty()) << c.prefix.toString().toStdString();
        }
    }
    // Also shows that the log does capture messages, without which the loop below would pass on an
    // empty list.
    EXPECT_TRUE(log.contains(QStringLiteral("prefix is not set")));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(pin)) << line.toStdString();
        // Qz7 begins each prefix in the table, so one search covers them.
        EXPECT_FALSE(line.contains(QStringLiteral("Qz7"))) << line.toStdString();
    }
}

} // namespace
