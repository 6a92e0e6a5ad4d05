#pragma once

#include "Rnd_LoggerInterface.h"

#include <string>
#include <utility>
#include <vector>

namespace IxaIspTest {

// Keeps every line the logger hands over, with its level, in the order written.
class RecordingSink : public IxaIsp::Rnd_LoggerInterface
{
public:
    void write(int level, const char* text) override { lines.emplace_back(level, text); }
    std::vector<std::pair<int, std::string>> lines;
};

} // namespace IxaIspTest
