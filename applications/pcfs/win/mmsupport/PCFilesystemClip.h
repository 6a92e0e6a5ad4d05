#pragma once

#include "PCFilesystem.h"

#include <QString>
#include <cstdint>

// One clip file of the mounted module. Created with its owner, type Normal and no name or path.
class PCFilesystem::Clip
{
public:
    explicit Clip(PCFilesystem* owner);
    virtual ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // The file's size in bytes.
    virtual std::int64_t size() const = 0;
    // Up to length bytes from offset; -1 past the end.
    virtual std::int64_t read(void* buffer, std::uint64_t length, std::uint64_t offset) const = 0;

    // The debug printout, one field per line.
    virtual QString describe() const;

    // Sets the type and builds the path from the name: "/" + name + suffix + "." + extension.
    void setType(ClipType type);
    void setName(const QString& name);

    // The clip's file name for a name and type: without '/' and control characters, and cut
    // (never inside a character) so that it fits 255 bytes of UTF-8 with its suffix and extension.
    // From copy 2 on the name is numbered before the extension: "name (2).ixaraw", "name_TLC (2).ixaraw".
    static QString fileNameFor(const QString& name, ClipType type, unsigned copy = 1);
    // Whether anything of the name is left for a file name.
    static bool namesAFile(const QString& name);

    QString name;
    // The file's path on the volume; PCFilesystem::addClip numbers it when another clip has it.
    QString path;
    std::uint32_t clipNumber = 0;
    std::uint64_t timestamp = 0; // microseconds since 1970, UTC
    ClipType type = Normal;
    PCFilesystem* owner;
};
