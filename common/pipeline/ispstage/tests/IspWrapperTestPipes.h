#pragma once

#include "ItemFactory_Default.h"
#include "PipeConfigurerBase.h"
#include "SingleFrameAlgorithm.h"

#include <memory>
#include <string>

// Algorithms and pipes of the wrapper's tests: real OpenCL kernels over real frames, registered
// in a factory of their own beside the library's defaults.
namespace IspWrapperTest {

// The program the tests build as the context's precompiled source.
extern const char* const kernelSource;

// out = 1 - in on the colour channels of an RGBA image, one kernel on the device.
class Invert : public IxaIsp::SingleFrameAlgorithm
{
public:
    Invert();
    void processImage(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out) override;
};

// Hands its image on in place; the int "fault" makes it throw: 1 the OpenCL wrappers' error of a
// failed launch (-5 from clEnqueueNDRangeKernel), 2 a plain standard exception.
class Fault : public IxaIsp::SingleFrameAlgorithm
{
public:
    Fault();
    void initialize() override;
    void processImageInPlace(const std::shared_ptr<IxaIsp::Image>& image) override;
    std::shared_ptr<IxaIsp::ParamImpl<int>> fault;
};

// Every test pipe: Input -> (its chain) -> Output.
class TestConfigurer : public IxaIsp::PipeConfigurerBase
{
protected:
    // Adds the algorithms named "type:instance" in order between the source and the sink.
    void chain(std::initializer_list<const char*> stages, bool connectSink = true);
};

// Input -> Invert -> Output.
class InvertPipe : public TestConfigurer
{
public:
    void configure() override;
};

// Input -> Invert -> Fault -> Output.
class FaultyPipe : public TestConfigurer
{
public:
    void configure() override;
};

// Input -> Output: the result is the input image itself.
class PassthroughPipe : public TestConfigurer
{
public:
    void configure() override;
};

// Input -> Invert; the sink is connected to nothing, so the run yields no ticket.
class NoResultPipe : public TestConfigurer
{
public:
    void configure() override;
};

// Its construction fails.
class BrokenPipe : public TestConfigurer
{
public:
    void configure() override;
};

// The library's defaults and the test algorithms and pipes above, under their class names
// ("Invert", "Fault"; "InvertPipe", "FaultyPipe", "PassthroughPipe", "NoResultPipe", "BrokenPipe"),
// and the processing modes "RgbToRgb" (an InvertPipe) and "PostStitch" (a FaultyPipe) in place of
// the library's own, which this factory leaves out.
class TestFactory : public IxaIsp::ItemFactory_Default
{
public:
    void registerItems() override;
    void registerPipeConfigurerFactory(const std::string& name,
                                       const std::shared_ptr<IxaIsp::PipeConfigurerFactory>& factory) override;

private:
    // True while the test pipes are registered, so that only theirs play the two modes.
    bool registeringTestPipes = false;
};

} // namespace IspWrapperTest
