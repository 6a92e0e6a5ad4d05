#pragma once

#include <CL/cl.h>
#include <QByteArray>
#include <QString>
#include <cstddef>

// The flow cache's files: the Middlebury .flo layout (float tag 202021.25, int32 width and
// height, then u, v float pairs row by row, little-endian), optionally compressed as qCompress
// writes it (a big-endian length of the plain bytes, then a zlib stream). Host flow buffers are
// malloc'd arrays of width x height (u, v) float pairs. Plain functions, for any thread.

// Plain flows larger than this many pixels are refused on reading, before anything is
// allocated or uncompressed for them.
constexpr size_t maxFlowFilePixels = size_t(8192) * 8192;

// Reads width x height (u, v) float pairs of a two-channel float image, whichever channel count
// the device holds it with (a CL_RG image may be made as RGBA); the read's status.
cl_int readFlowPixels(cl_command_queue queue, cl_mem image, size_t width, size_t height, float* pixels);
// The largest magnitude of either flow component in a float or half-float image (of any
// channel count); infinity when the image cannot be read or holds a value that is not finite.
float largestFlowComponent(cl_command_queue queue, cl_mem image);
float* downloadFlowBuffer(cl_command_queue queue, cl_mem image, size_t width, size_t height);
void saveFlowBuffer(QString path, float* buffer, float normalization, size_t width, size_t height, bool freeBuffer,
                    bool verbose, bool compress);
void saveFlowImage(cl_command_queue queue, cl_mem image, QString path, float normalization, size_t width, size_t height,
                   bool verbose, bool compress);
// Null when the file cannot be opened or does not hold one whole flow of positive size (its
// byte count is that of its header's size); the size outputs are then left as they were.
float* createFlowBuffer(QString path, float normalization, size_t* width, size_t* height, bool verbose,
                        bool compressed);
// The same over bytes already read.
float* parseFlowBytes(const QByteArray& fileBytes, float normalization, size_t* width, size_t* height, bool compressed);
cl_mem loadFlowBuffer(cl_context context, QString path, float normalization, bool verbose, bool compressed);
cl_mem uploadFlowBuffer(cl_context context, float* buffer, size_t width, size_t height, bool freeBuffer);
