#pragma once

#include <QOpenGLFunctions_3_2_Core>
#include <vector>

// One eye's offscreen target of a headset back end. Its GL objects belong to the context that was
// current when it was made: it is made, used and deleted on the render thread with that context
// current, which is why a back end shutting down elsewhere hands its targets over instead of
// deleting them (IHmd::shutdown).
class HmdRenderTarget
{
public:
    // The GL names a target made and deletes with itself, by kind.
    struct GlNames
    {
        std::vector<GLuint> framebuffers;
        std::vector<GLuint> renderbuffers;
        std::vector<GLuint> textures;
    };

    virtual ~HmdRenderTarget() = default;
    virtual GlNames glNames() const = 0;
};
