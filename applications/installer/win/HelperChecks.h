#pragma once

#include "HelperFacts.h"

#include <ostream>
#include <string>
#include <vector>

// The hardware checks of the helper program: GPU classes, editions and the minimum and
// recommended requirements.
class HelperChecks
{
public:
    // The three editions' keywords, by edition index; none holds another.
    static const char* const EditionKeywords[3];

    // 0 to 2 by the first keyword found, searched for editions 0, 2, 1; 3 when none is.
    static int editionIndex(const std::string& edition);

    // 0 GTX 970, 1 GTX 980 or 1060, 2 GTX 1070, 3 GTX 1080 or Titan, 4 Radeon RX480, 5 others.
    static int classifyNvidiaGpu(const std::string& name);
    static int classifyAmdGpu(const std::string& name);
    static int gpuClassOf(const ComputingDeviceInfo& device);

    static bool containsIgnoreCase(const std::string& text, const std::string& lowerKeyword);
    // Whether a run of decimal digits of name reads as number.
    static bool containsModelNumber(const std::string& name, int number);
    static bool containsAnyModelNumber(const std::string& name, const std::vector<int>& numbers);

    // Prints the unmet requirements in the order GPU, memory, processor; 0 met, 1 not met,
    // 2 met but for the monitoring warning. A fact that cannot be had prints its error and the
    // check goes on without it.
    static int checkSpecs(bool minimum, const std::string& edition, HelperFacts& facts, std::ostream& out);
};
