// The header form of a program's sources, shared by the context's compile and by the build-time
// tool that turns the library's kernel blocks into its built-in source, which must not build.
#include "ProgramSourceFile.h"

#include "Exception.h"

#include <cstdio>
#include <fstream>

namespace IxaIsp {

namespace {

constexpr size_t HeaderBytesPerLine = 20;

} // namespace

std::string programSourceText(const std::vector<std::string>& sources)
{
    std::string text;
    for (const std::string& source : sources) {
        text += source;
        text += '\n';
    }
    return text;
}

std::string programSourceHeader(const std::vector<std::string>& sources, const std::string& name)
{
    if (name.empty()) {
        throw Exceptions::InvalidArg();
    }
    const std::string text = programSourceText(sources);
    std::string header = "#pragma once\n\nstatic const char " + name + "[] = {\n";
    header.reserve(header.size() + text.size() * 5 + text.size() / HeaderBytesPerLine + 8);
    char entry[6];
    for (size_t i = 0; i < text.size(); ++i) {
        std::snprintf(entry, sizeof(entry), "0x%02x,", static_cast<unsigned char>(text[i]));
        header += entry;
        if ((i + 1) % HeaderBytesPerLine == 0) {
            header += '\n';
        }
    }
    header += "0x00};\n";
    return header;
}

void writeProgramFile(const std::string& path, const std::string& text, bool binary)
{
    std::ofstream file(path, (binary ? std::ios::binary : std::ios::openmode()) | std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        throw Exceptions::InternalError("Unable to open output file");
    }
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Checked once everything is written, so a full disk is not reported as a written file.
    file.close();
    if (file.fail()) {
        throw Exceptions::InternalError("Unable to write output file");
    }
}

} // namespace IxaIsp
