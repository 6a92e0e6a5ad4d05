// The pair flow program's kernels in creation order, included wherever the list is walked:
// IXA_FLOW_KERNEL(name, label of the creation check). FlowProgram::build creates them all.
// Deliberately without include guard.

IXA_FLOW_KERNEL(antiAliasBicubic, "clCreateKernel antiAliasBicubic")
IXA_FLOW_KERNEL(imageToPlanes, "clCreateKernel imageToPlanes")
IXA_FLOW_KERNEL(planesToImage, "clCreateKernel planesToImage")
IXA_FLOW_KERNEL(seenPlane, "clCreateKernel seenPlane")
IXA_FLOW_KERNEL(dualStepPlanes, "clCreateKernel dualStepPlanes")
IXA_FLOW_KERNEL(primalStepPlanes, "clCreateKernel primalStepPlanes")
IXA_FLOW_KERNEL(initSamplesPlanes, "clCreateKernel initSamplesPlanes")
IXA_FLOW_KERNEL(finalizeWarpSamples, "clCreateKernel finalizeWarpSamples")
IXA_FLOW_KERNEL(enlargeTilesBicubic, "clCreateKernel enlargeTilesBicubic")
IXA_FLOW_KERNEL(antiAliasTiles, "clCreateKernel antiAliasTiles")
