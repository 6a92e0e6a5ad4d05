#pragma once

#include <QSharedPointer>

class J2KTicketSection;
class SdiMetadataCodec;
struct SdiCameraBlock;

// The converter of the camera's J2I code-streams into JPEG 2000 ones, which the media readers
// provide; the frame's sections reach it through the installed instance. install and instance
// may be called from any thread (the pointer is atomic); the engine is not owned.
class J2IEngine
{
public:
    // Fills every part of the section from the camera's parts of the frame; 0 or -2 on success.
    virtual int process(J2KTicketSection& section, const SdiCameraBlock& camera,
                        const QSharedPointer<SdiMetadataCodec>& codec, int planeLayout) = 0;

    // The installed engine, or null when none is.
    static J2IEngine* instance();
    static void install(J2IEngine* engine);

protected:
    ~J2IEngine() = default;
};
