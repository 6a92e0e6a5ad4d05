// Allocation behaviour of the SPAC-to-SH objects, seen through this program's own operator new: a
// failure at any allocation while one is made leaves out null and nothing behind, and a block
// through the filter bank and the encoder allocates nothing.

#include "CountedAllocations.h"
#include "SpacShTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using CountedAllocations::allocations;
using CountedAllocations::sweepFailures;

// Each lambda makes one object and reports whether it came out non-null. The config and the gains
// are made outside the lambdas, so their allocations are not part of the sweeps.
TEST(SpacShAllocation, EveryFailedAllocationLeavesNullAndNothingBehind)
{
    BandConfigPtr config = makeShBandConfig(4, 1024);
    ASSERT_NE(config, nullptr);
    const std::vector<float> eq(32, 1.0f);
    const long filterbankAllocations = sweepFailures(
        [] {
            spac_sh_filterbank* f = nullptr;
            spac_sh_filterbank_create(&f, 1024, 4, 4, 32);
            // The owner takes the pointer even when it is null and releases the object as the
            // lambda returns, after the result has been worked out, so a successful round leaves
            // nothing behind either.
            SpacShFilterbankPtr owner(f);
            return f != nullptr;
        },
        "spac_sh_filterbank");
    const long encoderAllocations = sweepFailures(
        [&] {
            spac_sh_encoder* e = nullptr;
            spac_sh_encoder_create(&e, config.get(), eq.data(), 4);
            SpacShEncoderPtr owner(e);
            return e != nullptr;
        },
        "spac_sh_encoder");
    const long decorrelatorAllocations = sweepFailures(
        [&] {
            band_delay_decorrelator* d = nullptr;
            band_delay_decorrelator_create(&d, config.get(), 3, 1);
            BandDelayDecorrelatorPtr owner(d);
            return d != nullptr;
        },
        "band_delay_decorrelator");
    // The sweeps reached the objects' inner parts (bank, tables, decorrelator), not only their records.
    EXPECT_GT(filterbankAllocations, 10);
    EXPECT_GT(encoderAllocations, decorrelatorAllocations);
    EXPECT_GT(decorrelatorAllocations, 2);
}

TEST(SpacShAllocation, ProcessingABlockAllocatesNothing)
{
    for (const int blockSize : {512, 1024}) {
        BandConfigPtr config = makeShBandConfig(4, blockSize);
        const std::vector<float> eq(32, 1.0f);
        spac_sh_filterbank* f = nullptr;
        spac_sh_filterbank_create(&f, blockSize, 4, 4, 32);
        SpacShFilterbankPtr bank(f);
        spac_sh_encoder* e = nullptr;
        spac_sh_encoder_create(&e, config.get(), eq.data(), 4);
        SpacShEncoderPtr encoder(e);
        ASSERT_NE(bank, nullptr);
        ASSERT_NE(encoder, nullptr);
        DirectionTablePtr params = makeShParameters(32);
        std::vector<std::vector<float>> signal(4, std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
        std::vector<const float*> in;
        std::vector<float*> out;
        for (auto& c : signal) {
            for (size_t i = 0; i < c.size(); ++i) {
                // A repeatable signal from -0.5 to about 0.49: with 512 samples, i = 0 gives 512 %
                // 101 = 7 and so 7 / 101 - 0.5, about -0.43. The channels have the same length and
                // therefore carry the same samples.
                c[i] = static_cast<float>((i * 7919 + c.size()) % 101) / 101.0f - 0.5f;
            }
            in.push_back(c.data());
        }
        std::vector<std::vector<float>> result(4, std::vector<float>(static_cast<size_t>(blockSize)));
        for (auto& c : result) {
            out.push_back(c.data());
        }
        // Read once every vector and object exists, so only the three processing rounds below can
        // raise the count.
        const long before = allocations.load();
        for (int block = 0; block < 3; ++block) {
            spac_sh_analysis(bank.get(), in.data(), params.get());
            // Works directly on the bank's spectra, between the analysis that fills the input side
            // and the synthesis that reads the output side.
            spac_sh_encoder_process(encoder.get(), config.get(), bank->inputSpectra.data(), bank->outputSpectra.data(),
                                    params.get());
            spac_sh_synthesis(bank.get(), out.data());
        }
        EXPECT_EQ(allocations.load(), before) << blockSize;
    }
}
