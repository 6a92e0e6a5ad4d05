#pragma once

#include "OculusRuntime.h"

#include <memory>

class FakeHmd;

// The Oculus runtime shape of a fake headset: detection by the headset's state, one session,
// swap chains of the scripted length made of real GL textures, tracking from the scripted head.
// Swap chains are made and read on the render thread; the session state is guarded by the fake.
class FakeOculusRuntime : public OculusRuntime
{
public:
    explicit FakeOculusRuntime(std::shared_ptr<FakeHmd> hmd);
    ~FakeOculusRuntime() override;

    ovrDetectResult detect(int timeoutMilliseconds) override;
    ovrResult initialize() override;
    void shutdown() override;
    void lastErrorInfo(ovrErrorInfo* info) override;
    ovrResult create(ovrSession* session, ovrGraphicsLuid* luid) override;
    void destroy(ovrSession session) override;
    ovrHmdDesc hmdDesc(ovrSession session) override;
    ovrEyeRenderDesc renderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov) override;
    ovrSizei fovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov, float pixelsPerDisplayPixel) override;
    ovrResult createTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* chain) override;
    ovrResult textureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int* length) override;
    ovrResult textureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                       unsigned* textureId) override;
    ovrResult textureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int* index) override;
    ovrResult commitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) override;
    void destroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) override;
    double predictedDisplayTime(ovrSession session, long long frameIndex) override;
    ovrTrackingState trackingState(ovrSession session, double absTime, ovrBool latencyMarker) override;
    ovrResult recenterTrackingOrigin(ovrSession session) override;
    ovrResult submitFrame(ovrSession session, long long frameIndex, const ovrViewScaleDesc* viewScaleDesc,
                          ovrLayerHeader const* const* layers, unsigned layerCount) override;

private:
    std::shared_ptr<FakeHmd> hmd;
    char sessionToken = 0;
    bool sessionOpen = false;
    const char* lastError = "";
};
