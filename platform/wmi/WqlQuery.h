#pragma once

#include "WmiValue.h"

#include <string>
#include <vector>

// The part of the management query language the programs use:
//   SELECT <property>[, <property>...] | * FROM <class> [WHERE <property> = <value>]
// with keywords in any case and values TRUE, FALSE, a decimal number or a quoted text.
struct WqlQuery
{
    std::vector<std::string> properties; // empty for *
    std::string className;
    bool hasCondition = false;
    std::string conditionProperty;
    std::string conditionValue; // TRUE and FALSE upper-cased, texts unquoted

    // False, with a reason, for anything outside that form.
    static bool parse(const std::string& text, WqlQuery& query, std::string& error);

    // Whether a row satisfies the condition (a missing property never does).
    bool matches(const WmiRow& row) const;
};
