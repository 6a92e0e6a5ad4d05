/*
 * Hands numbers to a Python script and collects the numbers it prints. The input goes through a
 * temporary text file redirected to the script's standard input, so only the output needs a pipe.
 * Failures come back in the result's error text with ok left false.
 */
#include "AudioReference.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string scriptPath()
{
    return AUDIO_REFERENCE_SCRIPT;
}

std::string tempPath(const char* what)
{
    const char* dir = std::getenv("TMPDIR");
    std::ostringstream path;
    // The process id keeps test processes running side by side from sharing a file.
    path << (dir ? dir : "/tmp") << "/audio_reference_" << getpid() << "_" << what;
    return path.str();
}

} // namespace

AudioReferenceResult runAudioReference(const std::string& command, const std::vector<double>& input)
{
    AudioReferenceResult result;
    const std::string inPath = tempPath("in.txt");
    {
        // The inner scope closes the stream, which flushes the numbers before the shell opens the
        // file.
        std::ofstream in(inPath);
        // 17 significant digits bring a double back unchanged from text.
        in.precision(17);
        for (double v : input) {
            in << v << '\n';
        }
    }
    // The command stays unquoted, so it may carry arguments separated by spaces.
    const std::string commandLine =
        std::string("'") + AUDIO_REFERENCE_PYTHON + "' '" + scriptPath() + "' " + command + " < '" + inPath + "'";
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) {
        result.error = "cannot start " + commandLine;
        return result;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    // Reads to the end of the output before pclose, so the script is never cut off while writing.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    const int status = pclose(pipe);
    std::remove(inPath.c_str());
    if (status != 0) {
        result.error = "reference script failed: " + commandLine;
        return result;
    }
    std::istringstream parse(text);
    double v;
    while (parse >> v) {
        result.values.push_back(v);
    }
    result.ok = true;
    return result;
}

bool audioReferenceAvailable(std::string* why)
{
    const int status = std::system(
        (std::string("'") + AUDIO_REFERENCE_PYTHON + "' -c 'import numpy, scipy.spatial.transform' >/dev/null 2>&1")
            .c_str());
    if (status != 0) {
        if (why) {
            *why = "python3 with numpy and scipy is not installed (scripts/install-deps.sh installs them)";
        }
        return false;
    }
    return true;
}
