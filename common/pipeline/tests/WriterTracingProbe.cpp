// Runs a writer over two frames of a host pool and exits normally, so that the trace holder closes
// its file. Run by the writer's tracing test under one TARNIK_TRACING value per process.
#include "FramePool.h"
#include "ReadableFrame.h"
#include "ThreadBase.h"
#include "WritableFrame.h"
#include "Writer.h"

namespace {

class ReleasingWriter : public Writer
{
public:
    ReleasingWriter()
        : Writer("Probe")
    {
    }
    void process(const std::shared_ptr<ReadableFrame>& frame) override { frame->readDone(); }
};

} // namespace

int main()
{
    Dimensions d;
    d.width = 16;
    d.height = 1;
    d.channels = 1;
    d.layout = Dimensions::Planar;
    d.containerBits = 8;
    d.bitDepth = 8;
    auto pool = FramePool::create("Probe");
    pool->setDimensions(d);
    pool->setup(2, -2, false, false);
    ThreadBase producer("producer");
    pool->addWriter(&producer);
    ReleasingWriter writer;
    writer.inputPool = pool;
    writer.start();
    for (int i = 0; i < 2; ++i) {
        auto frame = pool->getFreeFrame(i);
        frame->ticket().frameNumber = i;
        frame->writeDone(true);
    }
    pool->writesCompleted(&producer);
    // The writer ends by itself once both frames are consumed.
    const bool ended = writer.wait(30000);
    writer.stop();
    return ended ? 0 : 1;
}
