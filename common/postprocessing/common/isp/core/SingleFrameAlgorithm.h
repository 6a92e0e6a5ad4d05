#pragma once

#include "Format.h"
#include "FrameAlgorithm.h"

namespace IxaIsp {

// An algorithm with one input and one output pin that sets up and runs its own kernels.
class SingleFrameAlgorithm : public FrameAlgorithm
{
public:
    explicit SingleFrameAlgorithm(int32_t inPlace);
    ~SingleFrameAlgorithm() override;

    void initialize() override;
    void configure(FormatContainer& formats) override;
    void processImages(ImageContainer& inputs, ImageContainer& outputs) override;
    void processInPlace(ImageContainer& images) override;

    virtual void setup();
    virtual void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output);
    virtual void processImageInPlace(const std::shared_ptr<Image>& image);

    void setInputPinName(const std::string& name) { inputName = name; }
    void setOutputPinName(const std::string& name) { outputName = name; }

protected:
    // Set only while setup runs.
    std::shared_ptr<SettingsPool> globalSettings;
    std::shared_ptr<SettingsPool> instanceSettings;
    Format inputFormat;
    Format outputFormat;
    std::string inputName = "Input";
    std::string outputName = "Output";

private:
    void dropPools();
};

} // namespace IxaIsp
