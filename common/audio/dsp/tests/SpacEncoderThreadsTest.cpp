// Two small-array SPAC encoders processing at the same moment on two threads (built with
// ThreadSanitizer where the compiler has it): each keeps its own transform state, so both give the
// same directions as when they run one after the other.

#include "PhoneArrayFixture.h"

#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBlocks = 12;

struct EncoderRun
{
    explicit EncoderRun(int id)
    {
        spac_encoder* raw = nullptr;
        spac_encoder_create(&raw, id);
        encoder.reset(raw);
        const spac_encoder_params& p = encoder->params;
        const int n = p.micCount;
        PhoneArrayFixture fixture(std::vector<float>(p.micAzimuths, p.micAzimuths + n),
                                  std::vector<float>(p.micElevations, p.micElevations + n),
                                  std::vector<float>(p.micRadii, p.micRadii + n), 4096);
        wave = fixture.planeWave(35.0f + 10.0f * id, 0.0f, static_cast<unsigned>(id), 0.1f);
        direction_table* table = nullptr;
        direction_table_create(&table, 32);
        directions.reset(table);
    }
    void block(int b)
    {
        const float* inputs[4] = {};
        const int offset = (b * kSpacEncoderHop) % static_cast<int>(wave[0].size());
        for (size_t m = 0; m < wave.size(); ++m) {
            inputs[m] = wave[m].data() + offset;
        }
        spac_encoder_process(encoder.get(), directions.get(), inputs, static_cast<int>(wave.size()));
        azimuths.insert(azimuths.end(), directions->azimuth.begin(), directions->azimuth.end());
    }
    SpacEncoderPtr encoder;
    std::vector<std::vector<float>> wave;
    DirectionTablePtr directions;
    std::vector<float> azimuths;
};

} // namespace

TEST(SpacEncoderThreads, TwoEncodersProcessAtOnce)
{
    EncoderRun serialA(1), serialB(7);
    for (int b = 0; b < kBlocks; ++b) {
        serialA.block(b);
        serialB.block(b);
    }
    EncoderRun a(1), b(7);
    // Both threads start together so that their blocks overlap.
    std::mutex mutex;
    std::condition_variable start;
    int ready = 0;
    auto worker = [&](EncoderRun& run) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++ready;
            start.notify_all();
            start.wait(lock, [&] { return ready == 2; });
        }
        for (int i = 0; i < kBlocks; ++i) {
            run.block(i);
        }
    };
    std::thread first(worker, std::ref(a)), second(worker, std::ref(b));
    first.join();
    second.join();
    EXPECT_EQ(a.azimuths, serialA.azimuths);
    EXPECT_EQ(b.azimuths, serialB.azimuths);
}
