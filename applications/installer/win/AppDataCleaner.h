#pragma once

#include "HelperFacts.h"

#include <ostream>
#include <string>
#include <vector>

// Removes the application's downloaded files from the edition's folder in every profile's
// application data. It runs with root's rights over other users' folders, so it never follows a
// link: every folder on the way is opened without following links and must be owned by root or
// by the profile's user, and entries are removed relative to the folder that was checked.
class AppDataCleaner
{
public:
    // Prints "Removing: ", "Removing directory: " and "Removing dir: " lines; always 0. An edition
    // that is not a single folder name cleans nothing.
    static int cleanAppData(const std::string& edition, const std::vector<UserProfile>& profiles, std::ostream& out);
};
