#pragma once

#include "CachedTexture.h"
#include "ReadableTextureFrame.h"

#include <QHash>
#include <QPair>
#include <memory>

// One GL texture per camera and picture size, made on first use with the GL format of the frame
// that first needs it and kept until deleteTextures. Used only on the thread whose GL context is
// current (the render thread); no lock.
class TextureCache
{
public:
    TextureCache() = default;
    // Deletes no GL texture: the owner calls deleteTextures on the GL thread first.
    virtual ~TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for the camera and the frame's size; valid until the cache next changes. A
    // failing clCreateFromGLTexture throws OpenCLException and stores nothing.
    CachedTexture& texture(int camera, const std::shared_ptr<ReadableTextureFrame>& frame);
    // Deletes every texture (and the OpenCL images made from them) in one call; always true.
    bool deleteTextures();
    // After a set is shown, with the picture size of each of its cameras: deletes each of those
    // cameras' textures in sizes that neither this set nor the one before it showed. A picture of
    // another size (a still at full resolution) would otherwise keep its textures for good; those
    // of the set before stay, as a view may still draw them in this frame. Returns how many went.
    int keepShownSizes(const QHash<int, QPair<int, int>>& shown);

    int size() const;

private:
    CachedTexture makeTexture(int width, int height, const std::shared_ptr<ReadableTextureFrame>& frame);

    QHash<int, QHash<QPair<int, int>, CachedTexture>> textures;
    QHash<int, QPair<int, int>> lastShown;
};
