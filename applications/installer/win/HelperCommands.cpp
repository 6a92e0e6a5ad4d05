/*
 * Dispatches on the first argument to the specs check, the version comparison, the cleaner or the
 * folder size, and hands that call's number back as the exit code, so its meaning depends on the
 * command. Command words match exactly, case included.
 */
#include "HelperCommands.h"

#include "AppDataCleaner.h"
#include "DirectorySize.h"
#include "HelperChecks.h"
#include "HelperVersions.h"

#include <stdexcept>

int runHelperCommand(const std::vector<std::string>& arguments, HelperFacts& facts, std::ostream& out)
{
    if (arguments.empty()) {
        return 1;
    }
    const std::string& command = arguments[0];
    // Arguments beyond the ones a command needs are ignored.
    const size_t given = arguments.size() - 1;
    if (command == "CheckMinimumSpecs" && given >= 1) {
        return HelperChecks::checkSpecs(true, arguments[1], facts, out);
    }
    if (command == "CheckRecommendedSpecs" && given >= 1) {
        return HelperChecks::checkSpecs(false, arguments[1], facts, out);
    }
    if (command == "CompareVersions" && given >= 2) {
        return HelperVersions::compareVersions(arguments[1], arguments[2]);
    }
    if (command == "CleanAppData" && given >= 1) {
        std::vector<UserProfile> profiles;
        try {
            profiles = facts.userProfiles();
        } catch (const std::exception& error) {
            // profiles stays empty, so the cleaner has nothing to do and the answer is 0.
            out << error.what() << "\n";
        }
        return AppDataCleaner::cleanAppData(arguments[1], profiles, out);
    }
    if (command == "ComputeDirSize") {
        // The size is what the installer reads, from the printed line: an exit status keeps only
        // its low 8 bits.
        return int(DirectorySize::computeDirSize(given >= 1 ? arguments[1] : std::string(), out));
    }
    return 1;
}
