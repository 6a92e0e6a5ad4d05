#include "FuseVolume.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The kernel's mount table writes blanks and a few other bytes of paths as octal escapes.
std::string unescapeMountPath(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Detaches a FUSE mount without root rights, through the setuid helper; no shell is involved.
void detachWithHelper(const std::string& path)
{
    const char* const argv[] = {"/usr/bin/fusermount3", "-u", "-z", "--", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

} // namespace

FuseVolume::~FuseVolume()
{
    unmount();
}

bool FuseVolume::mount(const std::string& path, const fuse_operations& operations, void* context,
                       const std::vector<std::string>& options, std::string& error)
{
    std::vector<std::string> words{"ixa-mmsupport"};
    for (const std::string& option : options) {
        words.push_back("-o");
        words.push_back(option);
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    fuse_args args = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    fuse* made = fuse_new(&args, &operations, sizeof operations, context);
    // Parsing leaves the arguments in copies of its own, which the handle does not keep: they are
    // freed here, on failure as on success.
    fuse_opt_free_args(&args);
    if (made == nullptr) {
        error = "the FUSE options were refused";
        return false;
    }
    if (fuse_mount(made, path.c_str()) != 0) {
        fuse_destroy(made);
        error = "the kernel refused the mount at " + path;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    handle = made;
    mountPoint = path;
    mounted = true;
    return true;
}

int FuseVolume::loop()
{
    fuse* served = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        served = handle;
    }
    if (served == nullptr) {
        return -1;
    }
    const int result = fuse_loop(served);
    unmount();
    return result;
}

void FuseVolume::exit()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (handle == nullptr || !mounted) {
        return;
    }
    fuse_exit(handle);
    // The loop sleeps in a read of the device: detaching the mount ends that read.
    if (umount2(mountPoint.c_str(), MNT_DETACH) != 0) {
        detachWithHelper(mountPoint);
    }
}

void FuseVolume::unmount()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (handle == nullptr) {
        return;
    }
    fuse_unmount(handle);
    fuse_destroy(handle);
    handle = nullptr;
    mounted = false;
}

bool FuseVolume::isMountPoint(const std::string& path)
{
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (unescapeMountPath(point) == path) {
            return true;
        }
    }
    return false;
}
