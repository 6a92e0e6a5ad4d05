/*
 * Runs the Cfai demosaicking algorithm on the device and compares its tables and images with a
 * reference computed on the host. The fixture fetches shared pipes, turns reference settings into
 * per-frame parameters, and can keep hold of the algorithm inside a pipe. Tests of the tables use
 * such a kept pipe and read the tables after a run, while most image tests run the algorithm by
 * name. The remaining checks cover flat and 16-bit input, rejected formats, the disabled state and
 * the quality of a restored scene.
 */
#include "Algorithm_Cfai.h"
#include "DeviceFrames.h"
#include "ReferenceCfai.h"
#include "ReferenceMosaic.h"
#include "UtilityPipes.h"

#include "Exception.h"
#include "Image.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
using IxaIspReference::CfaiSettings;
namespace DataType = IxaIsp::DataType;

namespace {

class Cfai : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The platform check stands before the pipes are requested, so keep this order.
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
    }

    // A pipe of one Cfai, whose algorithm is kept for its tables.
    std::shared_ptr<IxaIsp::Pipe> makePipe()
    {
        std::shared_ptr<IxaIsp::Algorithm> made;
        std::shared_ptr<IxaIsp::Pipe> pipe = pipes->make("Cfai", &made);
        // Each call replaces the kept algorithm, so the tables read later belong to the pipe made
        // last. The check below only records a failure, since the fatal assertions cannot be used
        // in a function that returns a value.
        algorithm = std::dynamic_pointer_cast<IxaIsp::Algorithm_Cfai>(made);
        EXPECT_TRUE(algorithm);
        return pipe;
    }

    // Writes the reference's double settings as the floats that the algorithm takes, so both sides
    // work from the same values up to float rounding. The switch "enabled" is not set here.
    static UtilityFrame frameOf(const CfaiSettings& settings)
    {
        UtilityFrame frame;
        frame.floats["Cfai"]["chromaLowPassFilterStrength"] = float(settings.chromaLowPassFilterStrength);
        frame.floats["Cfai"]["lumaLowPassFilterStrength"] = float(settings.lumaLowPassFilterStrength);
        frame.floats["Cfai"]["preGamma"] = float(settings.preGamma);
        frame.bools["Cfai"]["applyInverseGamma"] = settings.applyInverseGamma;
        return frame;
    }

    // Obtained from utilityPipes() in SetUp and not deleted by the fixture.
    UtilityPipes* pipes = nullptr;
    std::shared_ptr<IxaIsp::Algorithm_Cfai> algorithm;
};

std::vector<float> samplesOf(const std::shared_ptr<IxaIsp::Image>& image)
{
    return readSamples<float>(*image);
}

TEST_F(Cfai, LumaLowPassCoefficientsBlendTheThreeKernels)
{
    auto pipe = makePipe();
    const IxaIspReference::Image mosaic = IxaIspReference::randomImage(8, 8, 1, 1);
    // Each kernel is 5 by 5 and stored row by row, so index 12 is row 2, column 2, the centre.
    const std::vector<double> sharp = IxaIspReference::cfaiLumaLowPassFilter(0.0);
    const std::vector<double> middle = IxaIspReference::cfaiLumaLowPassFilter(0.5);
    const std::vector<double> smooth = IxaIspReference::cfaiLumaLowPassFilter(1.0);
    // The worked values: the centre of each kernel and 0.8 as 0.4 middle + 0.6 smooth.
    EXPECT_DOUBLE_EQ(sharp[12], 0.7873832534);
    EXPECT_DOUBLE_EQ(middle[12], 0.6353282144);
    EXPECT_DOUBLE_EQ(smooth[12], 0.4010495282);
    // The strength 0.8 lies (0.8 - 0.5) / 0.5 = 0.6 of the way from the middle kernel to the
    // smooth one, which gives the weights 0.4 and 0.6.
    const std::vector<double> at08 = IxaIspReference::cfaiLumaLowPassFilter(0.8);
    for (size_t i = 0; i < 25; ++i) {
        EXPECT_NEAR(at08[i], 0.4 * middle[i] + 0.6 * smooth[i], 1e-12) << i;
    }
    // The first three strengths hit the kernels themselves, and 0.8 and 0.25 fall between them in
    // the upper and lower half. All run on one pipe, so each must replace the coefficients of the
    // one before.
    for (double strength : {0.0, 0.5, 1.0, 0.8, 0.25}) {
        CfaiSettings settings;
        settings.lumaLowPassFilterStrength = strength;
        ASSERT_TRUE(pipes->run(*pipe, pipes->hostImage(mosaic), frameOf(settings)));
        const std::vector<float> got = samplesOf(algorithm->getLumaLowPassFilter());
        const std::vector<double> expected = IxaIspReference::cfaiLumaLowPassFilter(strength);
        // Stops the test before the loops index 25 entries.
        ASSERT_EQ(got.size(), 25u);
        double sum = 0.0;
        for (size_t i = 0; i < 25; ++i) {
            EXPECT_NEAR(got[i], expected[i], 1e-6) << "strength " << strength << " tap " << i;
            sum += got[i];
        }
        // Weights that sum to 1 leave the brightness of a flat area unchanged.
        EXPECT_NEAR(sum, 1.0, 1e-5) << strength;
        // Symmetric: the tap at (dx, dy) equals the ones at (-dx, dy) and (dy, dx).
        for (int i = 0; i < 25; ++i) {
            // For i = 8 this gives dx = 1 and dy = -1, so the tap is compared with index 6, its
            // mirror image, and index 16, its transpose. The comparison is exact, so mirrored taps
            // must hold identical floats.
            const int dx = i % 5 - 2;
            const int dy = i / 5 - 2;
            EXPECT_EQ(got[i], got[(dy + 2) * 5 + (2 - dx)]);
            EXPECT_EQ(got[i], got[(dx + 2) * 5 + (dy + 2)]);
        }
    }
}

TEST_F(Cfai, MatchesItsReference)
{
    struct Case
    {
        const char* what;
        uint32_t width, height;
        bool smooth;
        CfaiSettings settings;
    };
    // Settings are listed as chroma strength, luma strength, pre-gamma and the inverse gamma
    // switch, and empty braces keep the defaults of CfaiSettings. The odd size of 17 by 11 cuts
    // the two-by-two mosaic cells at the right and bottom edges.
    const std::vector<Case> cases = {
        {"defaults", 16, 12, true, {}},
        {"odd size", 17, 11, true, {}},
        {"no chroma smoothing", 16, 16, true, {0.0, 0.8, 2.2, true}},
        {"only smoothed chroma", 16, 16, true, {1.0, 0.8, 2.2, true}},
        {"sharpest luma", 16, 16, true, {0.5, 0.0, 2.2, true}},
        {"gamma domain out", 16, 16, true, {0.5, 0.3, 2.2, false}},
        {"linear domain", 12, 12, true, {0.5, 0.8, 1.0, true}},
        {"noise", 12, 10, false, {}},
    };
    for (const Case& c : cases) {
        // The smooth scene resembles a picture, while the random one has unrelated neighbours and
        // so puts more strain on the filters.
        const IxaIspReference::Image scene = c.smooth ? IxaIspReference::smoothColourScene(c.width, c.height)
                                                      : IxaIspReference::randomImage(c.width, c.height, 4, 23);
        const IxaIspReference::Image mosaic = IxaIspReference::bayerMosaic(scene);
        auto out = pipes->run("Cfai", pipes->hostImage(mosaic), frameOf(c.settings));
        ASSERT_TRUE(out) << c.what;
        ASSERT_EQ(out->getFormat(), Format::packed2d(c.width, c.height, DataType::RGBA32_FLOAT)) << c.what;
        const IxaIspReference::Image expected = IxaIspReference::cfai(mosaic, c.settings);
        const IxaIspReference::Image got = readFloats(*out);
        // The lookups are sampled with the device's linear filtering.
        EXPECT_LE(maxDifference(got, expected), 1e-4) << c.what;
    }
}

TEST_F(Cfai, FlatMosaicGivesGreyEverywhereBordersIncluded)
{
    struct Case
    {
        double value;
        bool inverse;
    };
    for (const Case& c : std::vector<Case>{{0.3, true}, {0.7, true}, {0.3, false}, {0.0, true}, {1.0, true}}) {
        CfaiSettings settings;
        settings.applyInverseGamma = c.inverse;
        // Every sample is equal, so for a value above 0 a zero read from beyond the border would
        // show as a darker or coloured edge pixel.
        const IxaIspReference::Image mosaic(10, 6, 1, c.value);
        auto out = pipes->run("Cfai", pipes->hostImage(mosaic), frameOf(settings));
        ASSERT_TRUE(out);
        const IxaIspReference::Image got = readFloats(*out);
        // Back in the linear domain the value is the input's, up to the two lookups'
        // interpolation; in the gamma domain it is the input raised to 1 / 2.2.
        const double expected = c.inverse ? c.value : std::pow(c.value, 1.0 / 2.2);
        for (uint32_t y = 0; y < got.height; ++y) {
            for (uint32_t x = 0; x < got.width; ++x) {
                const std::string at = std::to_string(c.value) + " at " + std::to_string(x) + "," + std::to_string(y);
                // Equal up to single-precision rounding of the zero chroma.
                EXPECT_NEAR(got.at(x, y, 0), got.at(x, y, 1), 1e-6) << at;
                EXPECT_NEAR(got.at(x, y, 1), got.at(x, y, 2), 1e-6) << at;
                EXPECT_NEAR(got.at(x, y, 0), expected, 2e-3) << at;
                EXPECT_EQ(got.at(x, y, 3), 1.0) << at;
            }
        }
    }
}

TEST_F(Cfai, RebuildsEachTableOnlyWhenItsParameterChanges)
{
    auto pipe = makePipe();
    auto input = pipes->hostImage(IxaIspReference::randomImage(8, 8, 1, 5));
    struct Step
    {
        float preGamma;
        float lumaStrength;
        float chromaStrength;
        // Both counts are running totals for the pipe, not per frame, so a repeated number means
        // that nothing was rebuilt.
        int gammaBuilds;
        int filterBuilds;
    };
    // The step with this value follows one at 1.8, so falling back to 2.2 counts as a change and
    // takes the total from 2 to 3. The last step then asks for the 2.2 already in place.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Step> steps = {
        {2.2f, 0.8f, 0.5f, 1, 1}, // first frame: both made
        {2.2f, 0.8f, 0.5f, 1, 1}, // nothing changed
        {2.2f, 0.8f, 0.9f, 1, 1}, // the chroma strength has no table
        {2.2f, 0.3f, 0.9f, 1, 2}, // the luma strength rebuilds the coefficients only
        {1.8f, 0.3f, 0.9f, 2, 2}, // the gamma rebuilds the lookups only
        {1.8f, 0.3f, 0.9f, 2, 2}, // unchanged
        {nan, 0.3f, 0.9f, 3, 2},  // a non-finite setting is no value: the default 2.2
        {2.2f, 0.3f, 0.9f, 3, 2}, // which stands
    };
    // All steps share one pipe and run in order, so inserting a step shifts the expected totals of
    // those after it.
    for (size_t i = 0; i < steps.size(); ++i) {
        UtilityFrame frame;
        frame.floats["Cfai"]["preGamma"] = steps[i].preGamma;
        frame.floats["Cfai"]["lumaLowPassFilterStrength"] = steps[i].lumaStrength;
        frame.floats["Cfai"]["chromaLowPassFilterStrength"] = steps[i].chromaStrength;
        ASSERT_TRUE(pipes->run(*pipe, input, frame)) << i;
        EXPECT_EQ(algorithm->getGammaLutBuilds(), steps[i].gammaBuilds) << "frame " << i;
        EXPECT_EQ(algorithm->getLumaLowPassFilterBuilds(), steps[i].filterBuilds) << "frame " << i;
    }
}

TEST_F(Cfai, PreGammaOneMakesBothLookupsTheIdentity)
{
    auto pipe = makePipe();
    UtilityFrame frame;
    frame.floats["Cfai"]["preGamma"] = 1.0f;
    ASSERT_TRUE(pipes->run(*pipe, pipes->hostImage(IxaIspReference::randomImage(4, 4, 1, 9)), frame));
    for (const auto& table : {algorithm->getGammaLut(), algorithm->getInverseGammaLut()}) {
        ASSERT_TRUE(table);
        EXPECT_EQ(table->getFormat(), Format::packed1d(1024, DataType::R32_FLOAT));
        const std::vector<float> values = samplesOf(table);
        for (size_t k = 0; k < values.size(); ++k) {
            // The 1024 entries cover 0 to 1 with both ends included, so entry k stands for k /
            // 1023 and the last one is exactly 1.
            EXPECT_NEAR(values[k], double(k) / 1023.0, 1e-6) << k;
        }
    }
    // At 2.2 the entries are the powers of the reference.
    frame.floats["Cfai"]["preGamma"] = 2.2f;
    ASSERT_TRUE(pipes->run(*pipe, pipes->hostImage(IxaIspReference::randomImage(4, 4, 1, 9)), frame));
    // The tables are fetched again after the second run, so that they reflect the new pre-gamma.
    const std::vector<float> gamma = samplesOf(algorithm->getGammaLut());
    const std::vector<float> inverse = samplesOf(algorithm->getInverseGammaLut());
    const IxaIspReference::Image expectedGamma = IxaIspReference::cfaiGammaLut(2.2, false);
    const IxaIspReference::Image expectedInverse = IxaIspReference::cfaiGammaLut(2.2, true);
    for (size_t k = 0; k < 1024; ++k) {
        EXPECT_NEAR(gamma[k], expectedGamma.values[k], 1e-6) << k;
        EXPECT_NEAR(inverse[k], expectedInverse.values[k], 1e-6) << k;
    }
}

TEST_F(Cfai, NormalisedMosaicKeepsNegativeChromaInFloatIntermediates)
{
    // A 16-bit mosaic gives a 16-bit RGBA output; the chroma between is negative at every site
    // whose colour lies below the luminance, which a 16-bit intermediate would clip to 0.
    const uint32_t width = 16;
    const uint32_t height = 12;
    const IxaIspReference::Image scene = IxaIspReference::smoothColourScene(width, height);
    IxaIspReference::Image mosaic = IxaIspReference::bayerMosaic(scene);
    std::vector<uint16_t> samples(mosaic.values.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // The rounded sample is written back to the mosaic, so the reference starts from the very
        // values the device receives. For example 0.5 becomes 32768, which reads back as about
        // 0.5000076.
        samples[i] = static_cast<uint16_t>(std::lround(mosaic.values[i] * 65535.0));
        mosaic.values[i] = samples[i] / 65535.0;
    }
    auto out =
        pipes->run("Cfai", pipes->hostImage(Format::packed2d(width, height, DataType::R16_UNORM), samples.data()));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->getFormat(), Format::packed2d(width, height, DataType::RGBA16_UNORM));
    const std::vector<uint16_t> got = readSamples<uint16_t>(*out);
    const IxaIspReference::Image expected = IxaIspReference::cfai(mosaic);
    ASSERT_EQ(got.size(), expected.values.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // The tolerance allows the usual 1e-4 plus one 16-bit step for the rounding of the stored
        // output.
        EXPECT_NEAR(got[i] / 65535.0, expected.values[i], 1e-4 + 1.0 / 65535.0) << i;
    }
}

TEST_F(Cfai, RejectsAnythingButOneNormalisedOrFloatChannelAndHandsItOnWhenDisabled)
{
    // The first two types have too many channels, and the other two have one channel but hold
    // plain integers.
    for (uint32_t type : {DataType::RGBA32_FLOAT, DataType::RG32_FLOAT, DataType::R16_UNSIGNED, DataType::R8_SIGNED}) {
        const Format format = Format::packed2d(4, 4, type);
        // Sized from the format, so that the host image has a full buffer to read even though the
        // run is expected to throw.
        const std::vector<uint8_t> bytes(format.byteSize(), 0);
        EXPECT_THROW(pipes->run("Cfai", pipes->hostImage(format, bytes.data())), IxaIsp::Exceptions::NotSupported)
            << IxaIsp::dataTypeName(type);
    }
    auto input = pipes->hostImage(IxaIspReference::randomImage(4, 4, 1, 3));
    UtilityFrame frame;
    frame.bools["Cfai"]["enabled"] = false;
    // Compares pointers: a disabled Cfai must return the very input image, not an equal copy.
    EXPECT_EQ(pipes->run("Cfai", input, frame), input);
}

// A known smooth picture, mosaicked and demosaicked: Cfai restores it above 30 dB, far better than
// the same mosaic read in the wrong phase. The plain bilinear demosaic is reported beside it.
TEST_F(Cfai, RestoresASmoothSceneAboveThirtyDecibels)
{
    const uint32_t width = 128;
    const uint32_t height = 96;
    const IxaIspReference::Image scene = IxaIspReference::smoothColourScene(width, height);
    const IxaIspReference::Image mosaic = IxaIspReference::bayerMosaic(scene);
    auto out = pipes->run("Cfai", pipes->hostImage(mosaic));
    ASSERT_TRUE(out);
    // Thirty decibels correspond to a root-mean-square error of about 3.2 percent of the peak
    // value.
    const double cfaiPsnr = IxaIspReference::psnr(readFloats(*out), scene);
    const double bilinearPsnr = IxaIspReference::psnr(IxaIspReference::bilinearDemosaic(mosaic), scene);
    // The second argument gives the mosaic in the other phase, while Cfai still reads it in its
    // usual one, so colours land on the wrong sites.
    auto wrong = pipes->run("Cfai", pipes->hostImage(IxaIspReference::bayerMosaic(scene, true)));
    ASSERT_TRUE(wrong);
    const double wrongPsnr = IxaIspReference::psnr(readFloats(*wrong), scene);
    // The recorded properties and the printed line are for information only, and no check depends
    // on the bilinear figure.
    RecordProperty("cfai_psnr_db", std::to_string(cfaiPsnr));
    RecordProperty("bilinear_psnr_db", std::to_string(bilinearPsnr));
    std::printf("PSNR Cfai: %.2f dB, bilinear: %.2f dB, wrong phase: %.2f dB\n", cfaiPsnr, bilinearPsnr, wrongPsnr);
    EXPECT_GT(cfaiPsnr, 30.0);
    // A gap of 10 dB means at least ten times the mean squared error, which shows that the result
    // depends on the mosaic's phase.
    EXPECT_LT(wrongPsnr, cfaiPsnr - 10.0);
}

} // namespace
