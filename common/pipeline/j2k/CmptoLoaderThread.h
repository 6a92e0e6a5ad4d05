#pragma once

#include "CmptoImageTag.h"

#include <QObject>
#include <cstddef>
#include <memory>
#include <set>
#include <string>

class CmptoDecodeJob;
class CmptoEngine;
struct cmpto_j2k_dec_cfg;
struct cmpto_j2k_dec_img_info;

// Starts the decoding of a job's parts. It runs on the submitting reader's thread, under the
// engine's mutex (CmptoEngine::decode), which also guards the refused streams; the
// configurations are made at the engine's construction and only read afterwards.
class CmptoLoaderThread : public QObject
{
    Q_OBJECT

public:
    explicit CmptoLoaderThread(CmptoEngine* engine);

    // Starts every part; takes the job over.
    void loadJob(std::unique_ptr<CmptoDecodeJob> job);
    // Starts one part; false (with the ticket failed) when it could not be started.
    bool load(CmptoDecodeJob* job, int part, CmptoOutputMode mode, void* destination, size_t planeBytes);

    // Completes the job's frame (uploading it first when its mode asks and a part reached it)
    // and deletes the job. Called by whoever counted the job's last part.
    // decoded: called by the reader thread, which records the ticket's checkpoint.
    static void complete(CmptoDecodeJob* job, CmptoOutputMode mode, bool decoded);

    CmptoEngine* engine; // not owned
    cmpto_j2k_dec_cfg* fullConfig = nullptr;
    size_t fullPlaneBytes = 2097152;
    cmpto_j2k_dec_cfg* halfConfig = nullptr;
    size_t halfPlaneBytes = 524288;

private:
    // Whether the part's image is the frame's plane, decoded level levels lower; fails the ticket
    // otherwise, before anything is decoded.
    bool fitsThePlane(CmptoDecodeJob* job, int part, const cmpto_j2k_dec_img_info& info, size_t planeBytes, int level);

    // The streams (clip, device, camera, part) whose parts were refused since they last fitted.
    static constexpr size_t maxRefusedStreams = 256;
    std::set<std::string> refusedStreams;
};
