/*
 * Answers a query in three steps: WqlQuery parses the text, WmiClasses supplies the full rows of
 * the class, and the rows that match are copied whole or cut down to the selected properties.
 */
#include "WmiService.h"

#include "WmiClasses.h"
#include "WmiSystem.h"
#include "WqlQuery.h"

#include <sys/stat.h>

bool WmiService::connect()
{
    struct stat info
    {
    };
    return stat(WmiSystem::root().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WmiService::execute(const std::string& text, std::vector<WmiRow>& rows, std::string& error)
{
    rows.clear();
    WqlQuery query;
    if (!WqlQuery::parse(text, query, error)) {
        return false;
    }
    std::vector<WmiRow> all;
    if (!WmiClasses::rows(query.className, all)) {
        error = "Invalid class " + query.className;
        return false;
    }
    for (const WmiRow& row : all) {
        if (!query.matches(row)) {
            continue;
        }
        if (query.properties.empty()) {
            rows.push_back(row);
            continue;
        }
        WmiRow selected;
        for (const std::string& name : query.properties) {
            const WmiValue* value = row.find(name);
            if (value == nullptr) {
                error = "Invalid property " + name;
                // Rows gathered before the failure are dropped, so an error does not come with a
                // partial result.
                rows.clear();
                return false;
            }
            // The property takes the query's spelling of its name.
            selected.set(name, *value);
        }
        rows.push_back(selected);
    }
    return true;
}
