// Uploads against the loopback store: digest and access headers, clock-skew resends, redirects and
// their limits, errors and cancellation, and the proxy an upload finds by itself.
#include "AWSUploader.h"
#include "CloudSettings.h"
#include "CloudTestSupport.h"
#include "SilentCdn.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <algorithm>
#include <vector>

namespace {

// Drives an AWSUploader against the loopback store and judges it from two sides: the signals it
// emits and the requests the store recorded. The fixture builds an uploader for the distribution
// "up" and puts a spy on its success and its error signal. A typical test scripts the store's
// answer for a path, calls upload, waits for a report, then compares spies, PUTs and stored
// objects. An answer has to be scripted before the upload it is meant for. Derived fixtures add a
// table of redirects, hosts that fail in mid-transfer and a start with Qt's default proxy lookup.
class AWSUploaderTest : public CloudTest
{
protected:
    void SetUp() override
    {
        // The base goes up first here and comes down last in TearDown, so the uploader lives
        // entirely within the base fixture's set-up.
        CloudTest::SetUp();
        uploader = std::make_unique<AWSUploader>(QStringLiteral("up"), LoopbackCloud::signatureFor("up"),
                                                 CloudSettings::defaultExpiry(), QString());
        // Both spies are connected before a test can call upload, so no report can slip past them.
        successes = std::make_unique<QSignalSpy>(uploader.get(), &AWSUploader::fileUploadSuccess);
        errors = std::make_unique<QSignalSpy>(uploader.get(), &AWSUploader::uploadError);
    }
    void TearDown() override
    {
        // Resetting a pointer that is already null does nothing, so a test may destroy the
        // uploader itself.
        errors.reset();
        successes.reset();
        uploader.reset();
        CloudTest::TearDown();
    }

    // Waits for the upload's one report.
    bool reported()
    {
        // Adds up both spies and so returns at the first report of either kind, running the event
        // loop meanwhile. Once something has been reported it returns true at once, so a test with
        // a second upload has to wait for a particular count instead.
        return QTest::qWaitFor([&] { return successes->size() + errors->size() > 0; }, kWaitMs);
    }
    QNetworkReply::NetworkError firstError() const
    {
        // NoError stands for an empty error spy, so a comparison with an expected code fails
        // cleanly rather than reading a missing entry.
        return errors->isEmpty() ? QNetworkReply::NoError : errors->first()[0].value<QNetworkReply::NetworkError>();
    }
    // Keeps a PUT whatever its answer was, so resends and redirected sends count too: two
    // clock-skew answers followed by a success give three entries.
    QList<StoreRequest> puts() const
    {
        QList<StoreRequest> result;
        for (const StoreRequest& r : CloudTestSupport::store().requests())
            if (r.method == "PUT")
                result.append(r);
        return result;
    }
    // A positive times limits the script: with 2, the first two requests to the path get this
    // answer and the third is stored normally. The default of -1 is for answers that must hold for
    // as long as the uploader keeps trying.
    void answer(const QString& path, StoreAnswer::Kind kind, int times = -1, const QByteArray& location = {})
    {
        // Fields not set here keep the defaults of StoreAnswer; a test that needs another one,
        // such as serverTime, fills in its own answer.
        StoreAnswer a;
        a.kind = kind;
        a.times = times;
        a.location = location;
        CloudTestSupport::store().setAnswer(path, a);
    }

    // Declared before the spies, so that it is destroyed after them.
    std::unique_ptr<AWSUploader> uploader;
    std::unique_ptr<QSignalSpy> successes;
    std::unique_ptr<QSignalSpy> errors;
};

TEST_F(AWSUploaderTest, StoresThePayloadWithItsDigestAndAccessHeaders)
{
    // The length has to be given: 8 characters, the zero byte and 11 more make 20. Without it the
    // array would end at the zero and hold just "log line".
    const QByteArray payload("log line\0with a zero", 20);
    uploader->upload(QStringLiteral("a/b"), payload);
    ASSERT_TRUE(reported());
    // Gives events that are already pending a turn, so that a second report would show in the
    // counts below.
    QTest::qWait(0);
    ASSERT_EQ(successes->size(), 1);
    EXPECT_TRUE(errors->isEmpty());
    const QUrl url = successes->first()[0].toUrl();
    EXPECT_EQ(url.host(), QStringLiteral("up.cdn.test"));
    EXPECT_EQ(url.path(), QStringLiteral("/a/b"));
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems();
    // The size is asserted before the items are indexed. The reported URL still carries its
    // signature parameters, and their order is pinned as well.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].first, QStringLiteral("Policy"));
    EXPECT_EQ(items[1].first, QStringLiteral("Signature"));
    EXPECT_EQ(items[2].first, QStringLiteral("Key-Pair-Id"));

    EXPECT_EQ(CloudTestSupport::store().object(QStringLiteral("a/b")), payload);
    const QList<StoreRequest> sent = puts();
    ASSERT_EQ(sent.size(), 1);
    // Hashed here with Qt directly rather than with contentDigest, so a mistake in that function
    // could not cancel itself out. The zero byte inside the payload makes a digest cut short at it
    // differ.
    EXPECT_EQ(sent[0].header("x-amz-content-sha256"),
              QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(sent[0].header("x-amz-acl"), QByteArray("bucket-owner-full-control"));
    EXPECT_TRUE(sent[0].header("Content-Type").isEmpty());
}

TEST(AWSUploaderDigest, IsTheSha256OfEveryByteInLowerCaseHex)
{
    // Written out as text, so that the digest of no bytes at all and the lower case of its letters
    // are both fixed independently of any hashing code.
    EXPECT_EQ(AWSUploader::contentDigest(QByteArray()),
              QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Taken as a C string these bytes would have length 0. The comparison with 999 of them shows
    // that even the last zero counts.
    const QByteArray zeros(1000, '\0');
    EXPECT_EQ(AWSUploader::contentDigest(zeros), QCryptographicHash::hash(zeros, QCryptographicHash::Sha256).toHex());
    EXPECT_NE(AWSUploader::contentDigest(zeros), AWSUploader::contentDigest(zeros.left(999)));
}

TEST_F(AWSUploaderTest, StoresAnEmptyPayload)
{
    uploader->upload(QStringLiteral("empty"), QByteArray());
    ASSERT_TRUE(reported());
    EXPECT_EQ(successes->size(), 1);
    // Presence is asked for, because empty content alone would say little about whether anything
    // was stored.
    EXPECT_TRUE(CloudTestSupport::store().hasObject(QStringLiteral("empty")));
}

TEST_F(AWSUploaderTest, SendsTheSameRequestAgainAfterAClockSkewAnswer)
{
    // Two skew answers, then normal service: one send and two resends make the three PUTs expected
    // below.
    answer(QStringLiteral("skew"), StoreAnswer::TimeSkew, 2);
    uploader->upload(QStringLiteral("skew"), "payload");
    ASSERT_TRUE(reported());
    EXPECT_EQ(successes->size(), 1);
    EXPECT_TRUE(errors->isEmpty());
    const QList<StoreRequest> sent = puts();
    ASSERT_EQ(sent.size(), 3);
    for (const StoreRequest& r : sent) {
        EXPECT_EQ(r.body, QByteArray("payload"));
        // An unchanged query means that the resend keeps the signature of the first send instead
        // of signing the path anew.
        EXPECT_EQ(r.query, sent[0].query);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Time skew detected, adapting to server time")));
}

TEST_F(AWSUploaderTest, GivesUpAfterThreeClockSkewResends)
{
    // No limit on the answer, so the uploader's own count is what has to end the resends.
    answer(QStringLiteral("skew"), StoreAnswer::TimeSkew);
    uploader->upload(QStringLiteral("skew"), "payload");
    ASSERT_TRUE(reported());
    QTest::qWait(50); // any further resend would have reached the store by now
    EXPECT_TRUE(successes->isEmpty());
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(firstError(), QNetworkReply::ContentAccessDenied);
    // The first send is not a resend, hence the 1 on top of the limit.
    EXPECT_EQ(puts().size(), 1 + AWSUploader::kMaxSkewResends);
}

TEST_F(AWSUploaderTest, ReportsASkewAnswerWithoutReadableTimes)
{
    StoreAnswer skew;
    skew.kind = StoreAnswer::TimeSkew;
    // Text that cannot be read as a time leaves no skew to adapt to, so the answer has to count as
    // a plain refusal: one PUT, no resend.
    skew.serverTime = "soon";
    CloudTestSupport::store().setAnswer(QStringLiteral("skew"), skew);
    uploader->upload(QStringLiteral("skew"), "payload");
    ASSERT_TRUE(reported());
    EXPECT_EQ(errors->size(), 1);
    EXPECT_EQ(firstError(), QNetworkReply::ContentAccessDenied);
    EXPECT_EQ(puts().size(), 1);
}

TEST_F(AWSUploaderTest, ReportsNotFound)
{
    answer(QStringLiteral("missing"), StoreAnswer::NotFound);
    uploader->upload(QStringLiteral("missing"), "x");
    ASSERT_TRUE(reported());
    EXPECT_EQ(errors->size(), 1);
    EXPECT_EQ(firstError(), QNetworkReply::ContentNotFoundError);
}

TEST_F(AWSUploaderTest, DropsASecondUploadWhileOneIsRunning)
{
    // No event loop runs between the two calls, so the first upload is certain to be unfinished
    // when the second is asked for.
    uploader->upload(QStringLiteral("first"), "1");
    uploader->upload(QStringLiteral("second"), "2");
    ASSERT_TRUE(reported());
    // Leaves time for a second upload that was queued instead of dropped to give itself away.
    QTest::qWait(50);
    EXPECT_EQ(successes->size(), 1);
    EXPECT_TRUE(errors->isEmpty());
    EXPECT_EQ(puts().size(), 1);
    EXPECT_FALSE(CloudTestSupport::store().hasObject(QStringLiteral("second")));

    // The same path is accepted now, so the drop above depended on the running upload and not on
    // the path.
    uploader->upload(QStringLiteral("second"), "2");
    // Waits for the second success by count, since reported() is already satisfied by the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes->size() == 2; }, kWaitMs));
    EXPECT_TRUE(CloudTestSupport::store().hasObject(QStringLiteral("second")));
}

TEST_F(AWSUploaderTest, FollowsARedirectToTheSameOrigin)
{
    // The store puts the request's own query in place of {query}, so the signature parameters
    // travel on to the new path.
    answer(QStringLiteral("old/place"), StoreAnswer::Redirect, 1, "https://up.cdn.test/new/place?{query}");
    uploader->upload(QStringLiteral("old/place"), "moved payload");
    ASSERT_TRUE(reported());
    ASSERT_EQ(successes->size(), 1);
    // The success signal names the place where the payload ended up, not the one that was asked
    // for.
    EXPECT_EQ(successes->first()[0].toUrl().path(), QStringLiteral("/new/place"));
    const QList<StoreRequest> sent = puts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].path, QByteArray("/new/place"));
    EXPECT_EQ(sent[1].body, QByteArray("moved payload"));
    // Digest and access headers have to be set again on the redirected request, as the payload
    // goes out a second time.
    EXPECT_EQ(sent[1].header("x-amz-content-sha256"), sent[0].header("x-amz-content-sha256"));
    EXPECT_EQ(sent[1].header("x-amz-acl"), QByteArray("bucket-owner-full-control"));
    EXPECT_EQ(CloudTestSupport::store().object(QStringLiteral("new/place")), QByteArray("moved payload"));
}

// One scripted redirect: every PUT to path (on any host) is answered with status and location. In a
// location "{query}" becomes the request's own query (the store does that), "{up:<path>}" and
// "{other:<path>}" the signed URL of a path in the uploader's or another distribution, "{home}" the home
// folder of the test.
struct Hop
{
    // Lets a row leave out the status. The default 307 obliges a client to repeat method and body,
    // while the rows with 301 and 302 name theirs explicitly.
    Hop(const QString& path, const QByteArray& location, int status = 307)
        : path(path)
        , location(location)
        , status(status)
    {
    }
    QString path;
    QByteArray location;
    int status;
};

// Hops "h0" -> "h1" -> ... -> "h<count>", each on the uploader's own distribution.
std::vector<Hop> chain(int count)
{
    // chain(2) gives h0 -> /h1 and h1 -> /h2; h2 has no script, so the payload is stored there.
    // The count must be at least 1, because the test uploads to the path of the first hop.
    std::vector<Hop> hops;
    for (int i = 0; i < count; ++i)
        hops.push_back({QStringLiteral("h%1").arg(i), "/h" + QByteArray::number(i + 1) + "?{query}"});
    return hops;
}

// One row of the redirect table: the scripted hops and what must come of them. A row that expects
// an error leaves storedIn and storedAt empty, and a row that expects success leaves logged empty.
struct RedirectCase
{
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters, digits or underscores.
    const char* name;
    std::vector<Hop> hops; // the first hop's path is uploaded
    // NoError: the payload is stored at storedIn/storedAt, where the last redirect pointed.
    QNetworkReply::NetworkError error;
    // A PUT answered with a redirect counts as well; a target that is refused adds none.
    int puts;                        // the PUTs the store sees
    // Without repeats and in ascending order, as the test sorts what it collected before
    // comparing: "other.cdn.test:443" goes before "up.cdn.test:443".
    std::vector<QByteArray> tunnels; // every target the proxy is asked for, each admitted
    QByteArray storedIn;
    QString storedAt;
    QString logged; // the line that says why the redirect was refused
};

// GoogleTest finds this by argument type and prints the row's name in messages instead of a dump
// of its bytes.
void PrintTo(const RedirectCase& c, std::ostream* os)
{
    *os << c.name;
}

// Has to stay above the table: these strings are built at run time in order of definition, and the
// rows append to them.
const QString kPlainRefused = QStringLiteral("Redirect away from https refused: ");
const QString kLoopRefused = QStringLiteral("Redirect loop, upload given up: ");

// The two rows at the limit see the same number of PUTs but end differently. With a limit of N,
// chain(N) redirects h0 to h(N-1) and stores at hN, which is N+1 sends. chain(N+1) makes hN
// redirect too, so the sends are again N+1 and the step to h(N+1) is refused. In RoundTwoOrigins,
// a and b each get one PUT, and the way back to a is refused before a third.
const RedirectCase kRedirectCases[] = {
    {"ToAnotherHttpsOrigin",
     {{"x", "{other:y}"}},
     QNetworkReply::NoError,
     2,
     {"other.cdn.test:443", "up.cdn.test:443"},
     "other",
     "y",
     {}},
    {"OnAcrossOriginsAndBack",
     {{"x", "{other:y}", 301}, {"y", "{up:z}", 308}},
     QNetworkReply::NoError,
     3,
     {"other.cdn.test:443", "up.cdn.test:443"},
     "up",
     "z",
     {}},
    {"UpToTheLimit",
     chain(AWSUploader::kMaxRedirects),
     QNetworkReply::NoError,
     1 + AWSUploader::kMaxRedirects,
     {"up.cdn.test:443"},
     "up",
     QStringLiteral("h%1").arg(AWSUploader::kMaxRedirects),
     {}},
    {"ToPlainHttp",
     {{"x", "http://up.cdn.test/x?{query}", 302}},
     QNetworkReply::InsecureRedirectError,
     1,
     {"up.cdn.test:443"},
     {},
     {},
     kPlainRefused + "http://up.cdn.test/x"},
    {"ToPlainHttpAfterAnHttpsHop",
     {{"x", "{other:y}"}, {"y", "http://other.cdn.test/y?{query}"}},
     QNetworkReply::InsecureRedirectError,
     2,
     {"other.cdn.test:443", "up.cdn.test:443"},
     {},
     {},
     kPlainRefused + "http://other.cdn.test/y"},
    {"ToALocalFile",
     {{"x", "file://{home}/stolen"}},
     QNetworkReply::InsecureRedirectError,
     1,
     {"up.cdn.test:443"},
     {},
     {},
     kPlainRefused + "file://"},
    {"ToItself",
     {{"loop", "/loop?{query}"}},
     QNetworkReply::TooManyRedirectsError,
     1,
     {"up.cdn.test:443"},
     {},
     {},
     kLoopRefused + "https://up.cdn.test/loop"},
    {"RoundTwoOrigins",
     {{"a", "{other:b}"}, {"b", "{up:a}"}},
     QNetworkReply::TooManyRedirectsError,
     2,
     {"other.cdn.test:443", "up.cdn.test:443"},
     {},
     {},
     kLoopRefused + "https://up.cdn.test/a"},
    {"BeyondTheLimit",
     chain(AWSUploader::kMaxRedirects + 1),
     QNetworkReply::TooManyRedirectsError,
     1 + AWSUploader::kMaxRedirects,
     {"up.cdn.test:443"},
     {},
     {},
     QStringLiteral("Too many redirects, upload given up")},
};

class UploadRedirectTest : public AWSUploaderTest, public ::testing::WithParamInterface<RedirectCase>
{
protected:
    // Signs the path for the distribution it names, so that a hop to "other" carries a query made
    // for that host rather than the one of the first URL. The encoded form is plain ASCII, as a
    // Location header needs.
    static QByteArray signedUrl(const QByteArray& distribution, const QString& path)
    {
        const AwsCloudfrontBase base(QString::fromLatin1(distribution), LoopbackCloud::signatureFor(distribution),
                                     CloudSettings::defaultExpiry(), QString(), LoopbackCloudStore::keyPairId());
        return base.signedRequest(path).url().toEncoded();
    }
    // Works on its own copy of the location and leaves {query} alone, which the store fills in for
    // each request.
    static QByteArray expand(QByteArray location)
    {
        location.replace("{home}", QFile::encodeName(QDir::homePath()));
        for (const QByteArray& distribution : {QByteArray("up"), QByteArray("other")}) {
            const QByteArray open = "{" + distribution + ":";
            // Searches again from the start after each replacement, until no marker of this
            // distribution is left.
            for (int at = location.indexOf(open); at >= 0; at = location.indexOf(open)) {
                // A marker in the table must have its closing brace, as the lengths below are
                // reckoned from it.
                const int close = location.indexOf('}', at);
                // For "{other:y}" the opening is 7 bytes long, at is 0 and close is 8: mid(7, 1)
                // gives "y", and the 9 bytes from brace to brace are then replaced.
                const QString path = QString::fromUtf8(location.mid(at + open.size(), close - at - open.size()));
                location.replace(at, close + 1 - at, signedUrl(distribution, path));
            }
        }
        return location;
    }
};

TEST_P(UploadRedirectTest, SendsThePayloadOnlyOverHttpsAndNotRoundAndRound)
{
    const RedirectCase& c = GetParam();
    // The whole route is scripted before the upload starts, since the uploader follows it without
    // returning to the test.
    for (const Hop& hop : c.hops) {
        StoreAnswer a;
        a.kind = StoreAnswer::Redirect;
        a.status = hop.status;
        a.location = expand(hop.location);
        CloudTestSupport::store().setAnswer(hop.path, a);
    }
    const QByteArray payload("secret payload");
    uploader->upload(c.hops.front().path, payload);
    ASSERT_TRUE(reported());
    QTest::qWait(50); // any further send would have reached the store by now

    const QList<StoreRequest> sent = puts();
    EXPECT_EQ(sent.size(), c.puts);
    for (const StoreRequest& r : sent) {
        // Checked on intermediate sends too: a hop that dropped the body or a header would show
        // here even if the last one were right.
        EXPECT_EQ(r.body, payload);
        EXPECT_EQ(r.header("x-amz-content-sha256"), AWSUploader::contentDigest(payload));
        EXPECT_EQ(r.header("x-amz-acl"), QByteArray("bucket-owner-full-control"));
    }
    // Every request went through a tunnel to a CDN host: nothing was sent in the clear.
    QList<QByteArray> tunnels;
    // The proxy may list a host more than once, so repeats are dropped and only the set of hosts
    // is compared.
    for (const CdnConnectProxy::Target& target : CloudTestSupport::cloud().proxy().targets()) {
        EXPECT_TRUE(target.admitted) << target.hostAndPort.toStdString();
        if (!tunnels.contains(target.hostAndPort))
            tunnels.append(target.hostAndPort);
    }
    std::sort(tunnels.begin(), tunnels.end());
    EXPECT_EQ(tunnels, QList<QByteArray>(c.tunnels.begin(), c.tunnels.end()));
    // The file redirect points here; its payload must not have been written to the disk.
    EXPECT_FALSE(QFile::exists(QDir::homePath() + QStringLiteral("/stolen")));

    if (c.error == QNetworkReply::NoError) {
        ASSERT_EQ(successes->size(), 1) << "error " << firstError();
        EXPECT_TRUE(errors->isEmpty());
        const QUrl url = successes->first()[0].toUrl();
        EXPECT_EQ(url.host(), QString::fromLatin1(c.storedIn + ".cdn.test"));
        EXPECT_EQ(url.path(), QLatin1Char('/') + c.storedAt);
        // The object is looked up by path alone, so the distribution has to be proved from the
        // requests sent to it.
        const QList<StoreRequest> there = CloudTestSupport::putsTo(c.storedIn);
        ASSERT_FALSE(there.isEmpty());
        // The last one counts: in OnAcrossOriginsAndBack, "up" sees a PUT for x, which is
        // redirected, before the one for z.
        EXPECT_EQ(there.back().path, (QLatin1Char('/') + c.storedAt).toUtf8());
        EXPECT_EQ(there.back().status, 200);
        EXPECT_EQ(CloudTestSupport::store().object(c.storedAt), payload);
    } else {
        EXPECT_TRUE(successes->isEmpty());
        ASSERT_EQ(errors->size(), 1);
        EXPECT_EQ(firstError(), c.error);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UploadRedirectTest, ::testing::ValuesIn(kRedirectCases),
                         [](const ::testing::TestParamInfo<RedirectCase>& info) {
                             // Gives readable names ending in, for example, ToItself instead of a
                             // row number.
                             return std::string(info.param.name);
                         });

TEST_F(AWSUploaderTest, ReportsAnAbortedUploadOnce)
{
    answer(QStringLiteral("stall"), StoreAnswer::Stall);
    uploader->upload(QStringLiteral("stall"), "p");
    // Waits until the store has the request, so the abort hits a transfer that is under way and
    // waiting for its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount() == 1; }, kWaitMs));
    // The reply is reached as a descendant of the uploader, so the test relies on the uploader
    // owning it directly or through a child.
    const QList<QNetworkReply*> replies = uploader->findChildren<QNetworkReply*>();
    ASSERT_EQ(replies.size(), 1);
    replies[0]->abort();
    // Leaves room for a second report of the same abort.
    QTest::qWait(50);
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(firstError(), QNetworkReply::OperationCanceledError);
    EXPECT_TRUE(successes->isEmpty());
}

// Its sender gives an upload up and sends the next at once: the cancel's one report comes before the next
// upload is taken, which is then sent rather than dropped as one asked for while another runs.
TEST_F(AWSUploaderTest, ACancelEndsTheRunningUploadAsAbortedAndTheNextIsTaken)
{
    answer(QStringLiteral("stall"), StoreAnswer::Stall);
    uploader->upload(QStringLiteral("stall"), "p");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount() == 1; }, kWaitMs));
    uploader->cancel();
    // No event loop has run since cancel(), so the report must have been emitted inside that call.
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(firstError(), QNetworkReply::OperationCanceledError);
    uploader->upload(QStringLiteral("next"), "n");
    // reported() would return at once because of the cancel's error, hence the wait for a success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes->size() == 1; }, kWaitMs));
    EXPECT_EQ(CloudTestSupport::store().object(QStringLiteral("next")), QByteArray("n"));
    uploader->cancel(); // nothing runs
    QTest::qWait(50);
    EXPECT_EQ(errors->size(), 1);
}

TEST_F(AWSUploaderTest, DestructionWhileSendingReportsNothing)
{
    answer(QStringLiteral("stall"), StoreAnswer::Stall);
    uploader->upload(QStringLiteral("stall"), "p");
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount() == 1; }, kWaitMs));
    // The spies are objects of their own and can still be read after the uploader is gone.
    uploader.reset();
    // Lets events left over from the destroyed transfer run, in case one of them would report.
    QTest::qWait(20);
    EXPECT_TRUE(errors->isEmpty());
    EXPECT_TRUE(successes->isEmpty());
}

// Its sender waits for the report of an upload before it sends anything else: a held upload that said
// nothing would stop it for good.
TEST_F(AWSUploaderTest, HoldsAndReportsUploadsWithoutADistribution)
{
    // The empty distribution name is what makes it unconfigured; the signature and the expiry are
    // the usual ones.
    AWSUploader unconfigured(QString(), LoopbackCloud::signatureFor("up"), CloudSettings::defaultExpiry(), QString());
    EXPECT_FALSE(unconfigured.isConfigured());
    QSignalSpy done(&unconfigured, &AWSUploader::fileUploadSuccess);
    QSignalSpy failed(&unconfigured, &AWSUploader::uploadError);
    unconfigured.upload(QStringLiteral("held"), "p");
    EXPECT_TRUE(failed.isEmpty()) << "reported after the call, as a transfer's outcome is";
    // The report needs the event loop, so the sender can finish its own call before it has to deal
    // with the failure.
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(failed.first().at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::HostNotFoundError);
    // A configured upload after it passes through the same proxy; the held one never does.
    uploader->upload(QStringLiteral("control"), "c");
    // Looks at the fixture's spies, so the held upload's error does not end this wait.
    ASSERT_TRUE(reported());
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 1);
    EXPECT_EQ(CloudTestSupport::cloud().proxy().targets().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Upload held: the cloud settings of this component are missing")));
}

// A CDN host that takes the connection and then fails the upload: closes it, never answers, or stalls
// halfway through its answer. The upload fails (by the deadline where nothing else ends it) and the
// uploader takes the next one, which reaches the store.
class UploadToAFailingCdnTest : public AWSUploaderTest, public ::testing::WithParamInterface<SilentCdnCase>
{
protected:
    // A member, so it is in place before SetUp creates the uploader and stays until after
    // TearDown.
    ShortCloudDeadline deadline;
};

TEST_P(UploadToAFailingCdnTest, FailsAndTheNextUploadGoesOut)
{
    // Stands in for the host of "up" until leave() is called.
    SilentCdn cdn("up", GetParam().behaviour);
    QElapsedTimer clock;
    clock.start();
    uploader->upload(QStringLiteral("first"), QByteArray(5000, 'x'));
    ASSERT_TRUE(reported()) << "the upload never ended";
    // Read straight after the report, so that the pauses below do not count towards the deadline.
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(successes->isEmpty());
    EXPECT_EQ(errors->size(), 1);
    // A lower bound, as the network layer may connect again by itself after a connection was
    // closed.
    EXPECT_GE(cdn.peer.connectionCount(), 1);
    // A host that closes the connection ends the upload sooner, with an error code that is not
    // pinned here. Where the deadline ends it, the failure must look like an abort and must not
    // come early.
    if (GetParam().endsByDeadline) {
        EXPECT_EQ(firstError(), QNetworkReply::OperationCanceledError);
        EXPECT_GE(took, ShortCloudDeadline::kLeastMs);
        EXPECT_FALSE(cdn.peer.received().isEmpty()) << "the request went out";
    }
    QTest::qWait(50);
    EXPECT_EQ(errors->size(), 1) << "one report";
    EXPECT_EQ(cdn.peer.openConnections(), 0) << "the connection was given up";

    // Has to come before the second upload, which would otherwise meet the failing host again.
    cdn.leave();
    uploader->upload(QStringLiteral("second"), "2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes->size() == 1; }, kWaitMs));
    EXPECT_EQ(CloudTestSupport::store().object(QStringLiteral("second")), QByteArray("2"));
    EXPECT_FALSE(CloudTestSupport::store().hasObject(QStringLiteral("first")));
}

INSTANTIATE_TEST_SUITE_P(Hosts, UploadToAFailingCdnTest, ::testing::ValuesIn(kSilentCdnCases), silentCdnCaseName);

// The usage summary goes out at start, before any download could have switched the process to the system
// proxy: the upload has to find the proxy by itself.
class AWSUploaderBeforeAnyDownloadTest : public AWSUploaderTest
{
protected:
    // Hides the suite set-up of the base, so this suite starts with Qt's default proxy lookup.
    static void SetUpTestSuite() { CloudTestSupport::startSuite(LoopbackCloud::ProxyLookup::QtDefault); }
    void SetUp() override
    {
        // If the process already used the system's proxy settings, the test would prove nothing.
        // The assertion returns before the uploader exists, and TearDown copes with the null
        // pointers.
        ASSERT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
        AWSUploaderTest::SetUp();
    }
};

TEST_F(AWSUploaderBeforeAnyDownloadTest, GoesThroughTheSystemProxy)
{
    uploader->upload(QStringLiteral("summary"), "usage");
    ASSERT_TRUE(reported());
    ASSERT_EQ(successes->size(), 1) << "error " << firstError();
    EXPECT_EQ(CloudTestSupport::store().object(QStringLiteral("summary")), QByteArray("usage"));
    const QList<CdnConnectProxy::Target> targets = CloudTestSupport::cloud().proxy().targets();
    // An upload that went out directly would leave this list empty.
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].hostAndPort, QByteArray("up.cdn.test:443"));
    EXPECT_TRUE(targets[0].admitted);
}

} // namespace
