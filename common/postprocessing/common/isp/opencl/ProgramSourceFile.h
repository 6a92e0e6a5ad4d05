#pragma once

#include <string>
#include <vector>

namespace IxaIsp {

// The program's sources as one text: each source followed by a line feed, in order, so blocks
// that end in a line feed stand apart by an empty line.
std::string programSourceText(const std::vector<std::string>& sources);

// The text of programSourceText as a C header defining it as a zero-terminated constant character
// array of that name, 20 bytes to a line; InvalidArg for an empty name.
std::string programSourceHeader(const std::vector<std::string>& sources, const std::string& name);

// Writes `text` to the file at `path`, replacing its content; InternalError "Unable to open output
// file" when it cannot be opened, "Unable to write output file" when writing fails.
void writeProgramFile(const std::string& path, const std::string& text, bool binary);

} // namespace IxaIsp
