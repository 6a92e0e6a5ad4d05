// The cost of a getData hit when nine stage threads ask at once, beside the same hits from one
// thread: every query takes the store's one mutex.
#include "BenchComparisons.h"
#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "ReadableFrame.h"
#include "Ticket.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Members are destroyed in reverse order, so the database goes before the temporary directory it
// was opened on is removed.
struct Store
{
    QTemporaryDir directory;
    std::unique_ptr<CalibrationDatabase> database;
    Ticket tickets[2];

    Store()
    {
        CalibrationPackage package;
        package.addSensorIds({{0, 0xA0}, {1, 0xB1}});
        const QByteArray meta = "other = { CCM = { ['5000K'] = " +
                                CalibrationPackage::luaMatrix({1.5, -0.25, -0.25, -0.125, 1.25, -0.125, 0, -0.5, 1.5}) +
                                " } }";
        package.addSensorMember(0xA0, "meta.dat", meta).addSensorMember(0xB1, "meta.dat", meta);
        package.writeInto(directory.path(), CalibrationPackage::fileName(7, "PC00000123", "00000001"));
        database = std::make_unique<CalibrationDatabase>(directory.path().toLocal8Bit().toStdString());
        for (int sensor = 0; sensor < 2; ++sensor) {
            tickets[sensor].deviceId = "PC00000123";
            tickets[sensor].sourceId = sensor;
            // Asks once per sensor with the key and temperature the benchmarks use, so the timed
            // calls repeat a request already made.
            database->getData(tickets[sensor], CalibrationKey::CCM, 5000);
        }
    }
};

Store& store()
{
    // Initialisation of a local static is thread-safe: when nine threads arrive together, one
    // builds the store and the others wait.
    static Store shared;
    return shared;
}

void getDataHits(benchmark::State& state)
{
    Store& s = store();
    // Even thread indices use sensor 0 and odd ones sensor 1, so nine threads split five to four.
    const Ticket& ticket = s.tickets[state.thread_index() % 2];
    for (auto _ : state) {
        auto value = s.database->getData(ticket, CalibrationKey::CCM, 5000);
        if (!value) {
            state.SkipWithError("the value is missing");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_GetDataHitUncontended(benchmark::State& state)
{
    getDataHits(state);
}
// Wall-clock time counts the waiting for a lock, which CPU time would largely leave out.
BENCHMARK(BM_GetDataHitUncontended)->UseRealTime();

void BM_GetDataHitNineThreads(benchmark::State& state)
{
    getDataHits(state);
}
BENCHMARK(BM_GetDataHitNineThreads)->Threads(9)->UseRealTime();

// The library appends "/real_time" and "/threads:9" to the row names, so a change to UseRealTime
// or Threads above must be repeated in these strings.
const bool registered =
    registerComparison("getData hit 9 threads / uncontended", "BM_GetDataHitNineThreads/real_time/threads:9",
                       "BM_GetDataHitUncontended/real_time");

} // namespace
