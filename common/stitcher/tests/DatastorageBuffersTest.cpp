/*
 * Checks the OpenCL copies of the camera data against the records they are made from. A
 * Datastorage gets two cameras, creates its buffers for one kernel set, and the buffers are read
 * back and compared float by float. The device's byte count is taken before and after the store's
 * life, so a leaked buffer shows.
 */
#include "Datastorage.h"
#include "KernelTestSupport.h"

namespace {

// The read is blocking, so the vector is filled when the call returns and may be used at once.
std::vector<float> readBuffer(Kernels& k, cl_mem buffer, size_t floats)
{
    std::vector<float> values(floats);
    clEnqueueReadBuffer(k.hostQueue, buffer, CL_TRUE, 0, floats * sizeof(float), values.data(), 0, nullptr, nullptr);
    return values;
}

} // namespace

TEST(DatastorageBuffers, HoldEveryCamerasLensRecordAndPosesRowByRow)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const ResourceManager::Counters before = ResourceManager::counters(k.context);
    StitcherParameters parameters;
    {
        // The store has its own scope because its buffers must be gone before usedBytes is
        // compared below.
        Datastorage store(&parameters);
        store.setValue("d2", 1980.0f);
        store.setCameraParameters(0, 0, 0, 0, 1024, 1024, 0, 0, 0, 195, 800, 800, 0.1, 0.2, 0.3, 0.4);
        store.setCameraParameters(1, 90, 10, -5, 1000, 1010, 60, 20, -30, 190, 700, 710, 0.5, 0.6, 0.7, 0.8);
        EXPECT_EQ(store.lensBuffer(), nullptr);
        GPUArray gpus;
        gpus.kernels.append(&k);
        store.createCLBuffers(gpus);
        store.createCLBuffers(gpus); // again: the first buffers go back
        ASSERT_NE(store.lensBuffer(), nullptr);
        // Two cameras of 16 floats each: camera c starts at float 16 * c.
        const std::vector<float> lens = readBuffer(k, store.lensBuffer(), 32);
        const std::vector<float> inverse = readBuffer(k, store.inversePoseBuffer(), 32);
        const std::vector<float> pose = readBuffer(k, store.poseBuffer(), 32);
        for (int c = 0; c < 2; ++c) {
            const CameraParameters camera = store.cameraParameters(c);
            const LensDescriptor expected = CameraParameters::lensDescriptor(camera);
            EXPECT_EQ(std::memcmp(lens.data() + 16 * c, &expected, sizeof(expected)), 0) << c;
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 4; ++column) {
                    // QMatrix4x4 keeps its elements column by column, so a plain copy of its
                    // memory would fail this comparison.
                    EXPECT_EQ(inverse[16 * c + 4 * row + column], camera.inversePose(row, column)) << c;
                    EXPECT_EQ(pose[16 * c + 4 * row + column], camera.pose(row, column)) << c;
                }
            }
        }
        // Row-major: camera 1's translation in metres ends rows 0 to 2.
        EXPECT_FLOAT_EQ(pose[16 + 3], 0.06f);
        EXPECT_FLOAT_EQ(pose[16 + 7], 0.02f);
        EXPECT_FLOAT_EQ(pose[16 + 11], -0.03f);
    }
    EXPECT_EQ(ResourceManager::counters(k.context).usedBytes, before.usedBytes);
}
