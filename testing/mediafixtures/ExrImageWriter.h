#pragma once

#include <QString>
#include <string>
#include <vector>

// Writes a scan-line EXR image through the OpenEXR API: named channels of HALF (or FLOAT) samples,
// interleaved per pixel in values, over a data window that may start away from the origin.
class ExrImageWriter
{
public:
    struct Channel
    {
        std::string name;
        bool isFloat = false;
    };

    // values: width x height x channels floats, channel order as given. An empty text on success.
    static QString write(const QString& path, int width, int height, const std::vector<Channel>& channels,
                         const std::vector<float>& values, int minX = 0, int minY = 0);
};
