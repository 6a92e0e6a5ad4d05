#include "PipeGraphTestSupport.h"

using namespace PipeGraphTest;

// The live pipe with the stitcher, at the stitcher's own input size and two frames a pool: every
// stage starts, the branches beside the stitcher deliver, and the whole graph comes down.
TEST_F(PreviewPipeGraph, TheLivePipeWithTheStitcherRunsAndComesDown)
{
    auto pipe = smallPipe(6, 2048, 2);
    ASSERT_TRUE(pipe->init(-1));
    ASSERT_EQ(pipe->outputPools().size(), 4);
    EXPECT_EQ(pipe->outputPools().back()->name(), "Stitcher");
    EXPECT_EQ(pipe->dispatchers().back()->target, nullptr) << "the stitched output bypasses the sorter";
    EXPECT_EQ(pipe->dispatchers().front()->target, pipe->frameSetSorter());
    EXPECT_EQ(pipe->renderers().size(), 9);
    CollectingTarget target;
    ErrorsAccepted errors;
    for (int frame = 0; frame < 3; ++frame) {
        pipe->pushTickets(batch({InputKind::SolidColor, InputKind::SolidColor}, frame, {0, 1}, &target, &errors), 2,
                          false);
    }
    EXPECT_TRUE(target.waitFor(3, 240000)) << target.arrivals.size() << " sets arrived";
    for (size_t i = 0; i < target.arrivals.size(); ++i) {
        EXPECT_EQ(target.arrivals[i].frameNumber, int(i));
        EXPECT_EQ(target.arrivals[i].width, 1024) << "the low preview at half size";
    }
    auto destroyed = std::async(std::launch::async, [&] { pipe.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}
