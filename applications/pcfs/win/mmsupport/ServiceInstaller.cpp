/*
 * Turns a program path into a systemd unit and takes it through a ServiceManager: written, enabled
 * and started on install, stopped, disabled and deleted on removal. isActive supplies the state
 * that decides whether removal has to stop the service and how long it waits. Nothing is kept
 * between calls, as the manager and the output stream are passed in. Failures that end a call are
 * printed to the stream and returned as 1.
 */
#include "ServiceInstaller.h"

#include <cctype>

namespace {

// A path inside a double-quoted ExecStart: the unit syntax's escapes, and its "%" and "$"
// expansions made literal.
bool quotedForUnit(const std::string& path, std::string& quoted)
{
    quoted = "\"";
    for (const char c : path) {
        // A line break would end the ExecStart line in the middle of the quotes, so such a path is
        // refused, not escaped.
        if (c == '\n' || c == '\r' || c == '\0') {
            return false;
        }
        // Backslash goes before the character, while "%" and "$" are doubled after it: a"b%c
        // becomes a\"b%%c.
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%' || c == '$') {
            quoted += c;
        }
    }
    quoted += '"';
    return true;
}

void printError(std::ostream& out, const char* operation, const std::string& error)
{
    out << operation << ": " << error << "\n";
}

// Leaves the trimmed state name in state for the caller's own tests. "deactivating" counts as
// active, since the process may still be running.
bool isActive(ServiceManager& manager, std::string& state)
{
    std::string error;
    manager.systemctl({"show", "-p", "ActiveState", "--value", ServiceInstaller::unitName()}, &state, error);
    while (!state.empty() && std::isspace(static_cast<unsigned char>(state.back()))) {
        state.pop_back();
    }
    return state == "active" || state == "activating" || state == "reloading" || state == "deactivating";
}

} // namespace

std::string ServiceInstaller::unitText(const std::string& programPath)
{
    std::string quoted;
    if (!quotedForUnit(programPath, quoted)) {
        // The empty text is the failure signal that callers test for.
        return std::string();
    }
    return std::string("[Unit]\nDescription=") + DisplayName + "\n\n[Service]\nType=notify\nExecStart=" + quoted +
           "\n\n[Install]\nWantedBy=multi-user.target\n";
}

int ServiceInstaller::installService(ServiceManager& manager, const std::string& programPath, std::ostream& out)
{
    const std::string text = unitText(programPath);
    std::string error;
    if (text.empty()) {
        printError(out, "CreateService failed", "the program path cannot stand in a unit file");
        return 1;
    }
    // The unit must be on disk before the reload, and loaded before it is enabled. The chain stops
    // at the first failure, so error belongs to the step that failed.
    if (!manager.writeUnit(unitName(), text, error) || !manager.systemctl({"daemon-reload"}, nullptr, error) ||
        !manager.systemctl({"enable", unitName()}, nullptr, error)) {
        printError(out, "CreateService failed", error);
        return 1;
    }
    if (!manager.systemctl({"start", unitName()}, nullptr, error)) {
        printError(out, "StartService failed", error);
        return 1;
    }
    out << "Service " << ServiceName << " installed and running.\n";
    return 0;
}

int ServiceInstaller::removeService(ServiceManager& manager, bool quiet, std::ostream& out)
{
    std::string error;
    if (!manager.unitExists(unitName())) {
        if (quiet) {
            return 0;
        }
        printError(out, "OpenService failed", "The specified service does not exist as an installed service.");
        return 1;
    }
    std::string state;
    // Only a running service is stopped; a stopped one goes straight to deletion.
    if (isActive(manager, state) && manager.systemctl({"stop", "--no-block", unitName()}, nullptr, error)) {
        out << "Stopping " << ServiceName << " service.\n";
        // "--no-block" returns before the service has stopped, hence the pause before the first
        // look at its state.
        manager.waitMilliseconds(1000);
        isActive(manager, state);
        // Polls once a second with no upper limit, until the state is something other than
        // "deactivating".
        while (state == "deactivating") {
            out << "waiting...\n";
            manager.waitMilliseconds(1000);
            isActive(manager, state);
        }
        if (state == "inactive" || state == "failed") {
            out << "\n" << ServiceName << " is stopped.\n";
        } else {
            out << "\n" << ServiceName << " failed to stop.\n";
        }
    }
    // Disabled while its unit file still exists. The result is not checked: only the deletion
    // decides what is returned.
    manager.systemctl({"disable", unitName()}, nullptr, error);
    if (!manager.deleteUnit(unitName(), error)) {
        printError(out, "DeleteService failed", error);
        return 1;
    }
    manager.systemctl({"daemon-reload"}, nullptr, error);
    return 0;
}

std::string ServiceInstaller::optionWord(int argc, const char* const* argv)
{
    if (argc < 2 || argv[1] == nullptr || (argv[1][0] != '-' && argv[1][0] != '/')) {
        return std::string();
    }
    // Only one character is dropped, so "--install" gives "-install", which is a different word
    // from "install".
    std::string word = argv[1] + 1;
    for (char& c : word) {
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a plain char can hold.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}
