#include "FramePoolRenderer.h"

#include "CancellationTicketSection.h"
#include "Dimensions.h"
#include "Ticket.h"

#include "FramePool.h"
#include "ReadableFrame.h"
#include "WritableFrame.h"

#include <iostream>

FramePoolRenderer::FramePoolRenderer(const std::string& name)
    : ThreadBase(name)
{
}

FramePoolRenderer::~FramePoolRenderer() = default;

void FramePoolRenderer::onStart()
{
    if (outputPool) {
        outputPool->addWriter(this);
    }
}

bool FramePoolRenderer::init()
{
    return true;
}

bool FramePoolRenderer::loop()
{
    std::shared_ptr<ReadableFrame> input = inputPool ? inputPool->getReadyFrame() : nullptr;
    if (!input) {
        return false;
    }
    std::shared_ptr<WritableFrame> output;
    if (outputPool && takesOutputFrame(input->ticket())) {
        output = outputPool->getFreeFrame(input->ticket().poolSequenceNumber);
        if (!output) {
            // Stopped while waiting: the input still goes back.
            input->readDone();
            return false;
        }
    }
    if (verbosity >= 3) {
        std::cout << "FramePoolRenderer " << name << " process: " << input->ticket() << std::endl;
    }
    // Looked at last, after any wait for the output: work called off meanwhile is passed on undone.
    CancellationTicketSection::failIfCancelled(input->ticket());
    if (output) {
        output->ticket() = input->ticket();
    }
    if (!input->ticket().errorText.empty()) {
        input->readDone();
        if (output) {
            output->writeDone(true);
        }
        return true;
    }
    return renderFrame(std::move(input), std::move(output));
}

bool FramePoolRenderer::takesOutputFrame(const Ticket&) const
{
    return true;
}

bool FramePoolRenderer::renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output)
{
    input.reset();
    output.reset();
    return true;
}

void FramePoolRenderer::finish() {}

void FramePoolRenderer::run()
{
    if (init()) {
        while (loop()) {
        }
        finish();
    }
    // Also after a failed init: the registration made in onStart must end, or the consumers of
    // the output pool would wait until the pool is aborted.
    if (outputPool) {
        outputPool->writesCompleted(this);
    }
}
