#include "FlowProgram.h"

#include "KernelArguments.h"
#include "Kernels.h"
#include "StitcherException.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <cstdio>
#include <cstdlib>

FlowProgram::FlowProgram(Kernels& kernels)
    : kernels(kernels)
{
}

FlowProgram::~FlowProgram()
{
    for (const KernelRow& row : kernelTable()) {
        if (this->*row.handle != nullptr) {
            clReleaseKernel(this->*row.handle);
        }
    }
    if (program != nullptr) {
        clReleaseProgram(program);
    }
}

const std::vector<FlowProgram::KernelRow>& FlowProgram::kernelTable()
{
    static const std::vector<KernelRow> table = {
#define IXA_FLOW_KERNEL(name, label) KernelRow{#name, label, &FlowProgram::name##Kernel},
#include "FlowProgramTable.h"
#undef IXA_FLOW_KERNEL
    };
    return table;
}

void FlowProgram::build(const char* kernelDirectory)
{
    // A kernel folder of a developer's may hold only the stitcher's sources.
    const bool inFolder =
        kernelDirectory != nullptr && QFile::exists(QString::fromLocal8Bit(kernelDirectory) + sourceName());
    char* text = Kernels::loadKernelSource(sourceName(), inFolder ? kernelDirectory : nullptr);
    cl_int status = CL_SUCCESS;
    program = clCreateProgramWithSource(kernels.context, 1, const_cast<const char**>(&text), nullptr, &status);
    std::free(text);
    checkStitcherError(status, QStringLiteral("clCreateProgramWithSource"), QString());
    status = clBuildProgram(program, 0, nullptr, "", nullptr, nullptr);
    if (status != CL_SUCCESS) {
        std::vector<char> log(90000, '\0');
        clGetProgramBuildInfo(program, kernels.device, CL_PROGRAM_BUILD_LOG, log.size() - 1, log.data(), nullptr);
        std::printf("%s\n", log.data());
        std::fflush(stdout);
        checkStitcherError(status, QStringLiteral("clBuildProgram"), QString::fromLatin1(sourceName()));
    }
    for (const KernelRow& row : kernelTable()) {
        this->*row.handle = clCreateKernel(program, row.name, &status);
        checkStitcherError(status, QString::fromLatin1(row.label), QString());
    }
}

void FlowProgram::antiAliasBicubic(const size_t* globalSize, cl_mem source, cl_mem destination, int sourceX,
                                   int sourceY, int factor, int queue)
{
    KernelArguments a(kernels, antiAliasBicubicKernel, "FlowProgram::antiAliasBicubic");
    a << source << destination << sourceX << sourceY << factor;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("FlowProgram::antiAliasBicubic"), QString());
}
