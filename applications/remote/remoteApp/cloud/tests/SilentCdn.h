#pragma once

#include "CloudAccessManager.h"
#include "CloudTestSupport.h"
#include "SilentPeer.h"

#include <QByteArray>

// A peer in the place of one CDN host ("<distribution>.cdn.test"): the proxy tunnels the connections made
// to that host to it, it completes TLS with the CDN's certificate, and then fails its client as asked (closes,
// says nothing, or stalls halfway through its answer). Until leave(), or its end, when the host reaches the
// loopback store again. Lives on the test's thread, whose event loop serves it while the test waits.
class SilentCdn
{
public:
    SilentCdn(const QByteArray& distribution, SilentPeer::Behaviour behaviour)
        : host(distribution + ".cdn.test")
        , peer(behaviour)
    {
        peer.setTlsConfiguration(LoopbackCloud::cdnServerTls());
        listening = peer.listenLocal();
        EXPECT_TRUE(listening) << "the silent peer cannot listen on 127.0.0.1";
        if (listening)
            CloudTestSupport::cloud().proxy().route(host, peer.port());
    }
    ~SilentCdn() { leave(); }
    SilentCdn(const SilentCdn&) = delete;
    SilentCdn& operator=(const SilentCdn&) = delete;

    // The host reaches the store again from the next connection on.
    void leave() { CloudTestSupport::cloud().proxy().removeRoute(host); }

    const QByteArray host;
    SilentPeer peer;

private:
    bool listening = false;
};

// The three ways a CDN host fails its client, for tables of cases.
struct SilentCdnCase
{
    const char* name;
    SilentPeer::Behaviour behaviour;
    // Only the client's deadline ends the request (a closed connection ends it at once).
    bool endsByDeadline;
};

inline const SilentCdnCase kSilentCdnCases[] = {
    {"Closes", SilentPeer::AcceptsAndCloses, false},
    {"NeverAnswers", SilentPeer::AcceptsAndNeverAnswers, true},
    {"StallsHalfway", SilentPeer::AnswersHalfThenStalls, true},
};

inline std::string silentCdnCaseName(const ::testing::TestParamInfo<SilentCdnCase>& info)
{
    return info.param.name;
}

// The cloud requests' deadline shortened for one test, restored at its end.
class ShortCloudDeadline
{
public:
    static constexpr int kMs = 300;
    // The least time a request can take to fail by it: Qt's coarse timers fire up to 5 % early.
    static constexpr int kLeastMs = kMs * 95 / 100;
    explicit ShortCloudDeadline(int ms = kMs) { CloudAccessManager::setDefaultTransferDeadline(ms); }
    ~ShortCloudDeadline() { CloudAccessManager::setDefaultTransferDeadline(CloudAccessManager::kTransferDeadlineMs); }
    ShortCloudDeadline(const ShortCloudDeadline&) = delete;
    ShortCloudDeadline& operator=(const ShortCloudDeadline&) = delete;
};
