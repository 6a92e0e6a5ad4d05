// The CDN transport against libcurl through the same proxy and loopback store: data and file downloads,
// an upload with its digest, and the digest alone against a bare EVP_Digest. Every path is warmed first,
// so both sides reuse their connections.
#include "AWSUploader.h"
#include "AwsCloudfrontDownloader.h"
#include "AwsDownload.h"
#include "CloudSettings.h"
#include "CloudTestKeys.h"
#include "LoopbackCloud.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

constexpr int kMiB = 1024 * 1024;

// Shared surroundings of the benchmarks: the loopback cloud, the downloader and uploader under
// test, and one curl handle for the reference side. A single instance serves the whole run, so
// objects made for one benchmark are there for the next.
struct Bench
{
    // Declared first, so destroyed last: the folder outlives the members that store files in it.
    QTemporaryDir root;
    std::unique_ptr<LoopbackCloud> cloud;
    std::unique_ptr<AwsCloudfrontDownloader> downloader;
    std::unique_ptr<AWSUploader> uploader;
    CURL* curl = nullptr;
    std::string caPem;
    std::string proxy;
    std::string userAgent;

    Bench()
    {
        // The paths are moved before the first QSettings is made, since setPath does not affect
        // objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.path() + QStringLiteral("/settings"));
        qputenv("HOME", QFile::encodeName(root.path()));
        QSettings settings;
        settings.setValue(QStringLiteral("cloud/cdnDomain"), QStringLiteral("cdn.test"));
        settings.setValue(QStringLiteral("cloud/keyPairId"), QString::fromLatin1(LoopbackCloudStore::keyPairId()));
        cloud = std::make_unique<LoopbackCloud>();
        cloud->configureClients();
        downloader = std::make_unique<AwsCloudfrontDownloader>(
            QStringLiteral("bench"), LoopbackCloud::signatureFor("bench"), CloudSettings::defaultExpiry(), QString(),
            root.path() + QStringLiteral("/downloads"));
        uploader = std::make_unique<AWSUploader>(QStringLiteral("bench"), LoopbackCloud::signatureFor("bench"),
                                                 CloudSettings::defaultExpiry(), QString());
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curl = curl_easy_init();
        caPem = CloudTestKeys::instance().caCertificatePem().toStdString();
        proxy = cloud->proxyUrl().toStdString();
        // Takes in the application's name and version, so main sets them before it makes a Bench:
        // "Ixa-Remote/2.0.0/" and then the system's name.
        userAgent = (QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion() +
                     QLatin1Char('/') + QSysInfo::prettyProductName())
                        .toStdString();
    }
    ~Bench()
    {
        // The curl handle closes its connections first, while the cloud is still there; the
        // uploader and downloader also go before the cloud they talk to.
        curl_easy_cleanup(curl);
        curl_global_cleanup();
        uploader.reset();
        downloader.reset();
        cloud.reset();
    }

    static QString objectPath(int mib) { return QStringLiteral("bench/object_%1.bin").arg(mib); }
    // Makes the object at the first request for its size and takes it from the store afterwards.
    // The size seeds the generator, so each run of the program moves the same bytes.
    QByteArray object(int mib)
    {
        const QString path = objectPath(mib);
        if (!cloud->store().hasObject(path)) {
            // The product is an int, which holds sizes up to 2047 MiB.
            QByteArray bytes(mib * kMiB, '\0');
            QRandomGenerator generator{quint32(mib)};
            // fillRange counts 32-bit words: 1 MiB is 262144 of them, with no remainder.
            generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            cloud->store().putObject(path, bytes);
        }
        return cloud->store().object(path);
    }
    // Gives curl the URL as the downloader signs it. The curl benchmarks call this once before
    // their timed loop, so signing is not in their figures.
    std::string signedUrl(const QString& path) const
    {
        return downloader->signedRequest(path).url().toString(QUrl::FullyEncoded).toStdString();
    }

    // Runs the event loop until the download ends; false when it failed.
    static bool await(AwsDownload* download)
    {
        // The loop is the context of both connections and of the timer, so none of them can reach
        // the locals after the return. A download that ended before the connects is not noticed:
        // the wait then runs into the timer and counts as failed.
        QEventLoop loop;
        bool ok = false;
        QObject::connect(download, &AwsDownload::finished, &loop, [&] {
            ok = true;
            loop.quit();
        });
        QObject::connect(download, &AwsDownload::downloadError, &loop, [&] { loop.quit(); });
        // After 60 seconds without an outcome the wait ends with ok still false.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return ok;
    }
    // Waits as await does, but on the shared uploader. The handlers do not look at which upload
    // ended, so uploads must run one at a time.
    bool upload(const QString& path, const QByteArray& payload)
    {
        QEventLoop loop;
        bool ok = false;
        auto done = QObject::connect(uploader.get(), &AWSUploader::fileUploadSuccess, &loop, [&] {
            ok = true;
            loop.quit();
        });
        auto failed = QObject::connect(uploader.get(), &AWSUploader::uploadError, &loop, [&] { loop.quit(); });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        uploader->upload(path, payload);
        loop.exec();
        // The uploader outlives this call, so its handlers are taken off before the locals they
        // refer to are gone.
        QObject::disconnect(done);
        QObject::disconnect(failed);
        return ok;
    }

    // Clears the handle's options and sets those the requests share. Callers add their own
    // afterwards, as the reset would wipe them. The reset keeps open connections, which lets the
    // timed requests reuse the one from the warm-up.
    void curlCommon(const std::string& url)
    {
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
        // The authority's certificate comes from memory; with CURL_BLOB_COPY curl keeps its own
        // copy, so the blob may be a local.
        curl_blob ca{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    }
    // Runs the request set up on the handle; true when it ended with 200.
    bool curlPerform()
    {
        // curl also returns CURLE_OK for a completed answer such as 403, so the status is checked
        // separately.
        long status = 0;
        return curl_easy_perform(curl) == CURLE_OK &&
               curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    }
};

// Set by main before the benchmarks run; the benchmark functions reach the shared instance through
// it.
Bench* bench = nullptr;

// Must return the full byte count: curl takes any other number as a failed write and aborts the
// transfer.
size_t appendToString(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t writeToFile(char* data, size_t size, size_t count, void* file)
{
    // fwrite returns whole items and curl expects bytes, hence the factor. On a full disk the
    // result falls short of what curl offered, which ends the transfer with an error.
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// A cursor over a payload held elsewhere. readFromMemory moves it forward, so each request needs a
// new one.
struct ReadSource
{
    const char* data;
    size_t left;
};

size_t readFromMemory(char* buffer, size_t size, size_t count, void* source)
{
    auto* s = static_cast<ReadSource*>(source);
    // With 100 bytes left and room for 64, successive calls return 64, 36 and 0; curl reads the 0
    // as the end of the body.
    const size_t n = std::min(size * count, s->left);
    std::memcpy(buffer, s->data, n);
    s->data += n;
    s->left -= n;
    return n;
}

// SHA-256 of the whole payload as 64 hex digits, in the form the upload's header carries.
QByteArray digestOf(const QByteArray& payload)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(payload.constData(), size_t(payload.size()), digest, &length, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

// What runs between two timed jobs, with the timing paused; nothing by default.
struct NothingBetween
{
};

// Runs the job once untimed, so that both sides reuse a warm connection, then once per iteration. A
// failed job ends the benchmark with "<what> failed"; bytes is what one job moves.
template <typename Job, typename Between = NothingBetween>
void timeWarmJob(benchmark::State& state, const std::string& what, qint64 bytes, Job job, Between between = {})
{
    if (!job()) {
        state.SkipWithError(("warm-up " + what + " failed").c_str());
        return;
    }
    for (auto _ : state) {
        // Without a between step this branch is not compiled in, so the loop is spared the cost of
        // pausing and resuming the timer.
        if constexpr (!std::is_same_v<Between, NothingBetween>) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
        if (!job()) {
            state.SkipWithError((what + " failed").c_str());
            return;
        }
    }
    // Five iterations of 1 MiB report 5242880 bytes, from which the library works out the
    // throughput.
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_CdnDataDownload(benchmark::State& state)
{
    const int mib = int(state.range(0));
    // Also puts the object into the store, so it must come before the first download.
    const QByteArray expected = bench->object(mib);
    auto once = [&] {
        std::unique_ptr<AwsDownload> download(bench->downloader->downloadData(Bench::objectPath(mib)));
        // Only the size is compared, which adds next to nothing to the timed job.
        return Bench::await(download.get()) && download->data().size() == expected.size();
    };
    timeWarmJob(state, "download", expected.size(), once);
}

void BM_CurlDataDownload(benchmark::State& state)
{
    const int mib = int(state.range(0));
    const QByteArray expected = bench->object(mib);
    const std::string url = bench->signedUrl(Bench::objectPath(mib));
    auto once = [&] {
        // A new string for each job, so its growth from empty is part of the timed work.
        std::string body;
        bench->curlCommon(url);
        curl_easy_setopt(bench->curl, CURLOPT_WRITEFUNCTION, appendToString);
        curl_easy_setopt(bench->curl, CURLOPT_WRITEDATA, &body);
        const bool ok = bench->curlPerform();
        return ok && body.size() == size_t(expected.size());
    };
    timeWarmJob(state, "download", expected.size(), once);
}

void BM_CdnFileDownload(benchmark::State& state)
{
    const int mib = int(state.range(0));
    const QByteArray expected = bench->object(mib);
    // Must name the file the downloader writes: the last segment of objectPath. The folder is
    // joined without a slash of its own.
    const QString target = bench->downloader->downloadFolder() + QStringLiteral("object_%1.bin").arg(mib);
    auto once = [&] {
        std::unique_ptr<AwsDownload> download(bench->downloader->downloadFile(Bench::objectPath(mib)));
        return Bench::await(download.get()) && QFile(target).size() == expected.size();
    };
    // A file left from before could pass the size check without a download. It is removed before
    // the warm-up and then, with the timing paused, before each iteration.
    QFile::remove(target);
    timeWarmJob(state, "download", expected.size(), once, [&] { QFile::remove(target); });
}

void BM_CurlFileDownload(benchmark::State& state)
{
    const int mib = int(state.range(0));
    const QByteArray expected = bench->object(mib);
    const std::string url = bench->signedUrl(Bench::objectPath(mib));
    const QString target = bench->root.path() + QStringLiteral("/curl_object.bin");
    auto once = [&] {
        FILE* file = std::fopen(QFile::encodeName(target).constData(), "wb");
        if (!file)
            return false;
        bench->curlCommon(url);
        curl_easy_setopt(bench->curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(bench->curl, CURLOPT_WRITEDATA, file);
        const bool ok = bench->curlPerform();
        // Closed before the size is read, since fclose writes out what is still buffered; a check
        // before it could see a file that is too short.
        std::fclose(file);
        return ok && QFile(target).size() == expected.size();
    };
    timeWarmJob(state, "download", expected.size(), once, [&] { QFile::remove(target); });
}

void BM_CdnUpload(benchmark::State& state)
{
    const int mib = int(state.range(0));
    // Fetched once before the timing, so making the payload is not counted.
    const QByteArray payload = bench->object(mib);
    const QString path = QStringLiteral("bench/upload_%1.bin").arg(mib);
    timeWarmJob(state, "upload", payload.size(), [&] { return bench->upload(path, payload); });
}

void BM_CurlPut(benchmark::State& state)
{
    const int mib = int(state.range(0));
    const QByteArray payload = bench->object(mib);
    const std::string url = bench->signedUrl(QStringLiteral("bench/curl_upload_%1.bin").arg(mib));
    auto once = [&] {
        // Hashed anew in each job, so that the digest counts in curl's figure too.
        const std::string digest = "x-amz-content-sha256: " + digestOf(payload).toStdString();
        curl_slist* headers = curl_slist_append(nullptr, digest.c_str());
        headers = curl_slist_append(headers, "x-amz-acl: bucket-owner-full-control");
        // The empty value takes out curl's own "Expect: 100-continue", with which it would wait
        // for the server's consent before sending a large body.
        headers = curl_slist_append(headers, "Expect:");
        // curl holds only the address of this cursor, so it has to live until curlPerform returns.
        ReadSource source{payload.constData(), size_t(payload.size())};
        bench->curlCommon(url);
        curl_easy_setopt(bench->curl, CURLOPT_UPLOAD, 1L);
        // With the size known, curl can announce a Content-Length instead of sending the body in
        // chunks.
        curl_easy_setopt(bench->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(payload.size()));
        curl_easy_setopt(bench->curl, CURLOPT_READFUNCTION, readFromMemory);
        curl_easy_setopt(bench->curl, CURLOPT_READDATA, &source);
        curl_easy_setopt(bench->curl, CURLOPT_HTTPHEADER, headers);
        std::string body;
        // Without a write function curl would print the answer's body to standard output, among
        // the results.
        curl_easy_setopt(bench->curl, CURLOPT_WRITEFUNCTION, appendToString);
        curl_easy_setopt(bench->curl, CURLOPT_WRITEDATA, &body);
        const bool ok = bench->curlPerform();
        // curl does not copy the list, so it can be freed only after the request. The next
        // curlCommon clears the pointer left in the handle.
        curl_slist_free_all(headers);
        return ok;
    };
    timeWarmJob(state, "upload", payload.size(), once);
}

// Needs no timeWarmJob: there is no connection to warm. DoNotOptimize keeps the compiler from
// dropping a result nobody reads.
void BM_ContentDigest(benchmark::State& state)
{
    const QByteArray payload = bench->object(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(AWSUploader::contentDigest(payload));
    state.SetBytesProcessed(state.iterations() * payload.size());
}

// The reference for the digest: the bare hash into a buffer on the stack, without the hex step of
// digestOf.
void BM_EvpDigest(benchmark::State& state)
{
    const QByteArray payload = bench->object(int(state.range(0)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(payload.constData(), size_t(payload.size()), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

// Sizes in MiB: 1 for the smoke run, 32 for the figures.
BENCHMARK(BM_CdnDataDownload)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
// Transfers are measured in wall-clock time, because CPU time would leave out the waiting for the
// network.
BENCHMARK(BM_CurlDataDownload)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CdnFileDownload)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlFileDownload)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CdnUpload)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlPut)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
// The digests work on the calling thread alone and keep CPU time, so their names lack the
// "/real_time" ending.
BENCHMARK(BM_ContentDigest)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvpDigest)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

// The figures of the largest size that ran (the smoke run has only the smallest).
void printRatio(const RatioReporter& reporter, const char* what, const char* ours, const char* reference)
{
    // Tries the larger size first and both forms of name: "BM_CdnUpload/32/real_time" fits a
    // transfer, "BM_ContentDigest/32" a digest. The first pair the reporter can print ends the
    // search.
    for (const char* size : {"/32", "/1"}) {
        if (reporter.printRatio(what, std::string(ours) + size + "/real_time",
                                std::string(reference) + size + "/real_time") ||
            reporter.printRatio(what, std::string(ours) + size, std::string(reference) + size))
            return;
    }
    std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", what);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ixa-Remote"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("IxaBench"));
    benchmark::Initialize(&argc, argv);
    // Comes after the application object, whose event handling the clients need, and after the
    // names, which go into the settings and the user agent. As a later local it is also destroyed
    // before the application object.
    Bench shared;
    bench = &shared;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios need the results of both sides, so they are printed once all benchmarks have run.
    printRatio(reporter, "CDN data download / libcurl", "BM_CdnDataDownload", "BM_CurlDataDownload");
    printRatio(reporter, "CDN file download / libcurl", "BM_CdnFileDownload", "BM_CurlFileDownload");
    printRatio(reporter, "upload / libcurl PUT", "BM_CdnUpload", "BM_CurlPut");
    printRatio(reporter, "content digest / EVP_Digest", "BM_ContentDigest", "BM_EvpDigest");
    bench = nullptr;
    benchmark::Shutdown();
    return 0;
}
