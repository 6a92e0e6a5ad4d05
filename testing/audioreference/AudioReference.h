#pragma once

// Runs testing/audioreference/audio_reference.py as a peer process: the numbers go to its standard
// input, its standard output is parsed back. Test-only.

#include <string>
#include <vector>

struct AudioReferenceResult
{
    bool ok = false;
    std::string error;
    std::vector<double> values;
};

// command is one of the script's commands; input the numbers it reads.
AudioReferenceResult runAudioReference(const std::string& command, const std::vector<double>& input);
// Whether python3 with numpy and scipy is there; tests skip with the reason otherwise.
bool audioReferenceAvailable(std::string* why);
