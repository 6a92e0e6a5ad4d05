// Start-up of a page of every kit component: the probe linked with the kit compiled ahead of time
// by the Qt Quick Compiler against the same probe on the QML source text, the whole process and the
// part of it that loads the page (as the probe reports it). The disk cache is off, so that every
// start of the plain probe compiles its QML as a first start does.
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Mean load time in milliseconds per probe, for the second comparison.
std::map<std::string, double> loadMilliseconds;

void startProbe(benchmark::State& state, const char* probe)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display: the probe shows a window");
        return;
    }
    QTemporaryDir cache;
    QTemporaryDir runtime; // private to the user, as Qt wants it
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    double loading = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromLocal8Bit(probe), {QStringLiteral(IXA_PROBE_PAGE)});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            process.kill();
            process.waitForFinished();
            state.SkipWithError("the probe did not show the page");
            return;
        }
        const QByteArray out = process.readAllStandardOutput();
        const int at = out.indexOf("load ms: ");
        if (at < 0) {
            state.SkipWithError("the probe reported no load time");
            return;
        }
        loading += out.mid(at + 9).trimmed().toDouble();
    }
    const double mean = loading / double(state.iterations());
    state.counters["load_ms"] = mean;
    loadMilliseconds[probe] = mean;
}

void BM_CompiledStartup(benchmark::State& state)
{
    startProbe(state, IXA_PROBE_COMPILED);
}
BENCHMARK(BM_CompiledStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UncompiledStartup(benchmark::State& state)
{
    startProbe(state, IXA_PROBE_UNCOMPILED);
}
BENCHMARK(BM_UncompiledStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result =
        RatioReporter::runAndPrintRatio(&argc, argv, "kit start-up compiled / uncompiled",
                                        "BM_CompiledStartup/real_time", "BM_UncompiledStartup/real_time");
    const double compiled = loadMilliseconds[IXA_PROBE_COMPILED];
    const double plain = loadMilliseconds[IXA_PROBE_UNCOMPILED];
    if (compiled > 0 && plain > 0)
        RatioReporter::printRatio("kit page load compiled / uncompiled", compiled / plain);
    return result;
}
