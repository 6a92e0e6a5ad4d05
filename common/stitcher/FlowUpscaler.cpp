#include "FlowUpscaler.h"

#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"

#include <QString>
#include <cmath>
#include <utility>

namespace {

const cl_image_format flowFormat{CL_RG, CL_HALF_FLOAT};

} // namespace

FlowUpscaler::FlowUpscaler(Kernels* kernels, float colourSigma, float distanceSigma, int32_t radius)
    : radius(radius)
    , colourSigma(colourSigma)
    , distanceSigma(distanceSigma)
    , flowScale(1.0f)
    , kernels(kernels)
{
    if (kernels == nullptr || radius < 0 || radius > maxRadius) {
        checkStitcherError(1, QStringLiteral("FlowUpscaler::FlowUpscaler"),
                           QStringLiteral("Filter radius %1 outside 0 to %2").arg(radius).arg(maxRadius));
    }
    createLUT();
}

FlowUpscaler::~FlowUpscaler()
{
    ResourceManager::releaseMemObject(distanceWeights);
    ResourceManager::releaseMemObject(bilateralWeights);
    releaseImages();
}

void FlowUpscaler::releaseImages()
{
    ResourceManager::releaseMemObject(resultImage);
    resultImage = nullptr;
    ResourceManager::releaseMemObject(workImage);
    workImage = nullptr;
}

std::vector<float> FlowUpscaler::bilateralTable(float colourSigma)
{
    // Summed in single precision, the steps of 0.1 stay below 50 once more than 500 times.
    std::vector<float> table;
    for (float x = 0.0f; x < 50.0f; x += 0.1f) {
        table.push_back(std::exp(-x / colourSigma));
    }
    return table;
}

std::vector<float> FlowUpscaler::distanceTable(float distanceSigma, int32_t radius)
{
    std::vector<float> table(distanceTableSide * distanceTableSide, 0.0f);
    for (int k = -radius; k <= radius; ++k) {
        for (int l = -radius; l <= radius; ++l) {
            table[(k + maxRadius) * distanceTableSide + l + maxRadius] =
                std::exp(-std::sqrt(static_cast<float>(l * l + k * k)) / distanceSigma);
        }
    }
    return table;
}

void FlowUpscaler::createLUT()
{
    tableRange = 50.0f;
    tableResolution = 10;
    std::vector<float> bilateral = bilateralTable(colourSigma);
    std::vector<float> distance = distanceTable(distanceSigma, radius);
    cl_int status = CL_SUCCESS;
    bilateralWeights =
        ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, sizeof(float) * bilateral.size(), nullptr,
                                      &status, QStringLiteral("bilateralWeights"));
    distanceWeights =
        ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, sizeof(float) * distance.size(), nullptr,
                                      &status, QStringLiteral("distanceWeights"));
    cl_int upload = clEnqueueWriteBuffer(kernels->queues[0], bilateralWeights, CL_TRUE, 0,
                                         sizeof(float) * bilateral.size(), bilateral.data(), 0, nullptr, nullptr);
    upload |= clEnqueueWriteBuffer(kernels->queues[0], distanceWeights, CL_TRUE, 0, sizeof(float) * distance.size(),
                                   distance.data(), 0, nullptr, nullptr);
    checkStitcherError(upload, QStringLiteral("FlowUpscaler::createLUT"), QString());
}

void FlowUpscaler::initialize(int32_t width, int32_t height, int32_t step, float flowScale)
{
    this->width = width;
    this->height = height;
    this->step = step;
    this->flowScale = flowScale;
    releaseImages();
    const size_t w = static_cast<size_t>(std::max(width, 1));
    const size_t h = static_cast<size_t>(std::max(height, 1));
    cl_int status = CL_SUCCESS;
    resultImage = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &flowFormat, w, h, 0, nullptr,
                                                 &status, QStringLiteral("FlowUpscaler::initialize"));
    workImage = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &flowFormat, w, h, 0, nullptr,
                                               &status, QStringLiteral("FlowUpscaler::initialize"));
}

void FlowUpscaler::upscale(cl_mem lowResolutionFlow, cl_mem guide, int32_t iterations)
{
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    kernels->copyImage(kernels->copyImageBicubicKernel, size, lowResolutionFlow, workImage, flowScale, 0, 0, 0, 0, 0);
    for (int32_t pass = 1; pass <= iterations; ++pass) {
        kernels->jointBilateralFilter(size, workImage, guide, resultImage, bilateralWeights, distanceWeights, step,
                                      step, tableResolution, tableRange, 0);
        if (pass < iterations) {
            std::swap(resultImage, workImage);
        }
    }
}

void FlowUpscaler::filter(cl_mem sourceFlow, cl_mem guide, cl_mem destination)
{
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    kernels->jointBilateralFilter(size, sourceFlow, guide, destination, bilateralWeights, distanceWeights, step, step,
                                  tableResolution, tableRange, 0);
}
