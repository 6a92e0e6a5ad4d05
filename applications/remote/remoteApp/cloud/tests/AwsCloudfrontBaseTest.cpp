// Signed CDN requests and the user's overrides file, checked against the loopback store.
#include "AwsCloudfrontBase.h"
#include "CloudSettings.h"
#include "CloudTestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

// The expiry 2082758400 is 2036-01-01T00:00:00Z in Unix seconds. With its closing newline the text
// is 111 bytes, a multiple of three, so the base64 form below is 148 characters without padding.
// The newline belongs to the encoded bytes: leaving it out changes the end of the value.
const QByteArray kGoldenPolicy =
    "{\"Statement\":[{\"Resource\":\"https://d1.cdn.test/*\",\"Condition\":{\"DateLessThan\":{\"AWS:EpochTime\":"
    "2082758400}}}]}\n";
// Worked out apart from the code under test (base64 of the text above).
const QByteArray kGoldenEncoded = "eyJTdGF0ZW1lbnQiOlt7IlJlc291cmNlIjoiaHR0cHM6Ly9kMS5jZG4udGVzdC8qIiwiQ29uZGl0aW9uI"
                                  "jp7IkRhdGVMZXNzVGhhbiI6eyJBV1M6RXBvY2hUaW1lIjoyMDgyNzU4NDAwfX19XX0K";

// Turns the URL-friendly alphabet back into ordinary base64 ('-' for '+', '_' for '=', '~' for
// '/') and decodes that. Empty input gives empty output, so a case without a policy compares equal
// to its empty policyText.
QByteArray decodePolicy(const QByteArray& encoded)
{
    QByteArray standard = encoded;
    standard.replace('-', '+').replace('_', '=').replace('~', '/');
    return QByteArray::fromBase64(standard);
}

class AwsCloudfrontBaseTest : public CloudTest
{
protected:
    // Runs after tests that wrote no overrides as well, so that a file left by one case can't
    // change the values the next one reads.
    void TearDown() override
    {
        CloudTestSupport::removeOverrides();
        CloudTest::TearDown();
    }

    // The signature and key pair are fixed, recognisable defaults, so an expectation shows at once
    // whether a value was overridden. The component selects the group of the overrides file that
    // applies.
    static AwsCloudfrontBase make(const QString& component, const QDateTime& expiry = CloudSettings::defaultExpiry())
    {
        return AwsCloudfrontBase(QStringLiteral("d1"), "SIG-default", expiry, component, "KEYPAIRDEFAULT000001");
    }
};

TEST_F(AwsCloudfrontBaseTest, BuildsTheGoldenPolicyOfADistributionByteForByte)
{
    const AwsCloudfrontBase base = make(QStringLiteral("calibration"));
    EXPECT_EQ(base.baseUrl(), QStringLiteral("https://d1.cdn.test/"));
    // policyText takes the base URL with its trailing slash and adds the '*' itself, so the
    // resource covers the paths below the distribution.
    EXPECT_EQ(AwsCloudfrontBase::policyText(base.baseUrl(), 2082758400), kGoldenPolicy);
    EXPECT_EQ(base.policy(), kGoldenEncoded);
    EXPECT_EQ(decodePolicy(base.policy()), kGoldenPolicy);
    // These three characters have meanings of their own in a query, so the encoded policy has to
    // do without them.
    EXPECT_FALSE(base.policy().contains('+') || base.policy().contains('=') || base.policy().contains('/'));
    EXPECT_EQ(CloudSettings::defaultExpiry().toSecsSinceEpoch(), 2082758400);
}

TEST_F(AwsCloudfrontBaseTest, SignedUrlAppendsTheThreeItemsAfterThePathsOwnQuery)
{
    const AwsCloudfrontBase base = make(QString());
    const QUrl plain = base.signedRequest(QStringLiteral("application_release_win_01.json")).url();
    // Comparing the whole encoded string fixes the order of the three items as well as their
    // values.
    EXPECT_EQ(plain.toString(QUrl::FullyEncoded),
              QStringLiteral("https://d1.cdn.test/application_release_win_01.json?Policy=") +
                  QString::fromLatin1(kGoldenEncoded) +
                  QStringLiteral("&Signature=SIG-default&Key-Pair-Id=KEYPAIRDEFAULT000001"));

    // With a query already in the path, the signing items have to follow after '&'. The escape
    // must survive unchanged: "a%20b" decodes once to "a b", while a second encoding would come
    // back as "a%20b".
    const QNetworkRequest request = base.signedRequest(QStringLiteral("fw/list.json?variant=a%20b&n=2"));
    // The authorisation travels in the URL alone, so no raw header is expected.
    EXPECT_TRUE(request.rawHeaderList().isEmpty());
    const QList<QPair<QString, QString>> items = QUrlQuery(request.url()).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("variant"), QStringLiteral("a b")));
    EXPECT_EQ(items[1], qMakePair(QStringLiteral("n"), QStringLiteral("2")));
    EXPECT_EQ(items[2].first, QStringLiteral("Policy"));
    EXPECT_EQ(items[3].first, QStringLiteral("Signature"));
    EXPECT_EQ(items[4].first, QStringLiteral("Key-Pair-Id"));
    EXPECT_EQ(request.url().path(), QStringLiteral("/fw/list.json"));
}

// One overrides file and the values expected once it is applied to the defaults of make(). The
// name also becomes the suffix of the test's name.
struct OverrideCase
{
    const char* name;
    // A null array means that no file is written at all.
    QByteArray ini;
    QString component;
    QString distribution;
    QByteArray signature;
    QByteArray keyPair;
    QByteArray policyText; // empty: no policy built
};

class OverridesTest : public AwsCloudfrontBaseTest, public ::testing::WithParamInterface<OverrideCase>
{
};

TEST_P(OverridesTest, ReplaceOnlyWhatTheFileNames)
{
    const OverrideCase& c = GetParam();
    // Tests for null and not for empty, so a row could still ask for an existing file without
    // content.
    if (!c.ini.isNull())
        CloudTestSupport::writeOverrides(c.ini);
    const AwsCloudfrontBase base = make(c.component);
    EXPECT_EQ(base.distribution(), c.distribution);
    EXPECT_EQ(base.baseUrl(), QStringLiteral("https://") + c.distribution + QStringLiteral(".cdn.test/"));
    EXPECT_EQ(base.signature(), c.signature);
    EXPECT_EQ(base.keyPairId(), c.keyPair);
    // Compares the decoded text, so a failure prints readable JSON. Where the expiry is unusable
    // both sides are empty.
    EXPECT_EQ(decodePolicy(base.policy()), c.policyText);
    const QUrlQuery query(base.signedRequest(QStringLiteral("x.json")).url());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Policy")).toLatin1(), base.policy());
    // queryItemValue returns an empty string for a missing item too, so the presence of Policy
    // needs its own check: even without a policy the item stays in the URL.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("Policy")));
}

// Uses the policyText under test, whose exact bytes the golden test pins. The rows below therefore
// check which host and expiry were chosen, not the layout.
QByteArray policyFor(const char* host, qint64 seconds)
{
    return AwsCloudfrontBase::policyText(QStringLiteral("https://%1/").arg(QLatin1String(host)), seconds);
}

// AccessId stands outside any group and applies with or without a component, while a group has to
// match the component's name in case too. Values the group leaves out keep their defaults. An
// expiry that is unparsable, before 1970 or past 2147483647 gives no policy and doesn't fall back
// to the default date; 03:14:07 is the last second accepted. The host ".cdn.test" makes a text of
// 109 bytes, the row whose base64 needs padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverridesTest,
    ::testing::Values(
        OverrideCase{"NoFile", QByteArray(), "calibration", "d1", "SIG-default", "KEYPAIRDEFAULT000001",
                     policyFor("d1.cdn.test", 2082758400)},
        OverrideCase{"AccessIdOnlyNamed", "AccessId=APKANEWKEYPAIR000002\n", "firmware", "d1", "SIG-default",
                     "APKANEWKEYPAIR000002", policyFor("d1.cdn.test", 2082758400)},
        OverrideCase{"AccessIdOnlyUnnamed", "AccessId=APKANEWKEYPAIR000002\n", "", "d1", "SIG-default",
                     "APKANEWKEYPAIR000002", policyFor("d1.cdn.test", 2082758400)},
        OverrideCase{"GroupOfOtherCase", "[Calibration]\nDEFAULT_DISTRIBUTION=d9\n", "calibration", "d1", "SIG-default",
                     "KEYPAIRDEFAULT000001", policyFor("d1.cdn.test", 2082758400)},
        OverrideCase{"UnnamedComponentTakesNoGroup", "[app_update]\nDEFAULT_DISTRIBUTION=d9\n", "", "d1", "SIG-default",
                     "KEYPAIRDEFAULT000001", policyFor("d1.cdn.test", 2082758400)},
        OverrideCase{"DistributionKeepsSignature", "[app_update]\nDEFAULT_DISTRIBUTION=d9\n", "app_update", "d9",
                     "SIG-default", "KEYPAIRDEFAULT000001", policyFor("d9.cdn.test", 2082758400)},
        OverrideCase{
            "DistributionAndSignature",
            "[app_update]\nDEFAULT_DISTRIBUTION=d9\nDEFAULT_SIGNATURE=SIG-d9\nEXPIRY_DATE=2030-06-01T00:00:00Z\n",
            "app_update", "d9", "SIG-d9", "KEYPAIRDEFAULT000001", policyFor("d9.cdn.test", 1906502400)},
        OverrideCase{"EmptyDistribution", "[firmware]\nDEFAULT_DISTRIBUTION=\n", "firmware", "", "SIG-default",
                     "KEYPAIRDEFAULT000001", policyFor(".cdn.test", 2082758400)},
        OverrideCase{"UnparsableExpiry", "[firmware]\nEXPIRY_DATE=next year\n", "firmware", "d1", "SIG-default",
                     "KEYPAIRDEFAULT000001", QByteArray()},
        OverrideCase{"LastSigned32BitSecond", "[firmware]\nEXPIRY_DATE=2038-01-19T03:14:07Z\n", "firmware", "d1",
                     "SIG-default", "KEYPAIRDEFAULT000001", policyFor("d1.cdn.test", 2147483647)},
        OverrideCase{"BeyondSigned32BitSeconds", "[firmware]\nEXPIRY_DATE=2038-01-19T03:14:08Z\n", "firmware", "d1",
                     "SIG-default", "KEYPAIRDEFAULT000001", QByteArray()},
        OverrideCase{"BeforeTheEpoch", "[firmware]\nEXPIRY_DATE=1969-12-31T23:59:59Z\n", "firmware", "d1",
                     "SIG-default", "KEYPAIRDEFAULT000001", QByteArray()}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.name); });

TEST_F(AwsCloudfrontBaseTest, SetExpiryKeepsThePolicyThatWasSigned)
{
    AwsCloudfrontBase base = make(QStringLiteral("calibration"));
    // The signature belongs to the policy text it was made for, so a policy rebuilt with the new
    // date would no longer match it.
    base.setExpiry(QDateTime::currentDateTimeUtc().addYears(2));
    EXPECT_EQ(base.policy(), kGoldenEncoded);
}

TEST_F(AwsCloudfrontBaseTest, DeploymentValuesComeFromTheSystemWideSettings)
{
    EXPECT_EQ(CloudSettings::cdnDomain(), QStringLiteral("cdn.test"));
    EXPECT_EQ(CloudSettings::keyPairId(), LoopbackCloudStore::keyPairId());
    EXPECT_EQ(CloudSettings::distribution(QStringLiteral("appUpdate")), QStringLiteral("upd"));
    // An unknown component gives empty strings, not the values of another distribution.
    EXPECT_TRUE(CloudSettings::distribution(QStringLiteral("notDeployed")).isEmpty());
    EXPECT_TRUE(CloudSettings::signature(QStringLiteral("notDeployed")).isEmpty());
}

// The store accepts a request signed with a test-made signature and refuses one whose signature does not
// belong to the policy.
TEST_F(AwsCloudfrontBaseTest, StoreAcceptsOnlyTheSignatureOfThePolicy)
{
    CloudTestSupport::store().putObject(QStringLiteral("probe.txt"), "probe");
    QNetworkAccessManager manager;
    // Keeps the distribution, expiry and key pair fixed and varies the signature alone, so a
    // different outcome can come from nothing else. The body is read before the reply is
    // destroyed.
    auto fetch = [&](const QByteArray& signature) {
        const AwsCloudfrontBase base(QStringLiteral("d1"), signature, CloudSettings::defaultExpiry(), QString(),
                                     LoopbackCloudStore::keyPairId());
        std::unique_ptr<QNetworkReply> reply(manager.get(base.signedRequest(QStringLiteral("probe.txt"))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(kWaitMs));
        return qMakePair(reply->error(), reply->readAll());
    };
    const auto good = fetch(LoopbackCloud::signatureFor("d1"));
    EXPECT_EQ(good.first, QNetworkReply::NoError);
    EXPECT_EQ(good.second, QByteArray("probe"));
    EXPECT_EQ(LoopbackCloud::signatureFor("d1").size(), 344);

    // The request still carries the policy of d1, so a genuine signature made for d2 has to be
    // refused.
    const auto other = fetch(LoopbackCloud::signatureFor("d2"));
    // Qt reports HTTP status 403 as ContentAccessDenied and still lets the error document be read.
    EXPECT_EQ(other.first, QNetworkReply::ContentAccessDenied);
    EXPECT_TRUE(other.second.contains("AccessDenied")) << other.second.toStdString();
}

// The tests' proxy tunnels only CDN hosts: any other name is refused before anything is sent.
TEST_F(AwsCloudfrontBaseTest, ProxyRefusesHostsOutsideTheCdn)
{
    // Empties both records first, so the checks below see this request alone.
    CloudTestSupport::cloud().proxy().clear();
    CloudTestSupport::store().clear();
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(QStringLiteral("https://example.org/")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    const QList<CdnConnectProxy::Target> targets = CloudTestSupport::cloud().proxy().targets();
    // Without a recorded target the loop below would pass without checking anything.
    ASSERT_FALSE(targets.isEmpty());
    for (const CdnConnectProxy::Target& target : targets) {
        // The port is the default of https; it has to appear because a proxy tunnel is asked for
        // by host and port.
        EXPECT_EQ(target.hostAndPort, QByteArray("example.org:443"));
        EXPECT_FALSE(target.admitted);
    }
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 0);
}

} // namespace
