#pragma once

#include "HelperFacts.h"

#include <ostream>
#include <string>
#include <vector>

// The helper program's command line: the command word and its arguments (program name not
// included); answers the exit code. Unknown commands and missing arguments give 1, silently.
int runHelperCommand(const std::vector<std::string>& arguments, HelperFacts& facts, std::ostream& out);
