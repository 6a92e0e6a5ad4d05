#pragma once

#include "WmiValue.h"

#include <string>
#include <vector>

// Runs one query over the management classes of WmiClasses: the rows that meet its condition,
// with the selected properties in the query's order (all of them for *).
class WmiService
{
public:
    // Whether the system root can be read at all.
    static bool connect();
    // False, with a reason, for a query outside the supported form, an unknown class or a
    // property the class does not have.
    static bool execute(const std::string& query, std::vector<WmiRow>& rows, std::string& error);
};
