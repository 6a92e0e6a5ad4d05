#pragma once

#include <string>
#include <vector>

// The system's service manager as the installer needs it: unit files and systemctl.
class ServiceManager
{
public:
    virtual ~ServiceManager() = default;
    virtual bool unitExists(const std::string& unitName) = 0;
    virtual bool writeUnit(const std::string& unitName, const std::string& text, std::string& error) = 0;
    virtual bool deleteUnit(const std::string& unitName, std::string& error) = 0;
    // systemctl with these arguments; its standard output when asked for; false (with the reason)
    // when it could not run or did not succeed.
    virtual bool systemctl(const std::vector<std::string>& arguments, std::string* output, std::string& error) = 0;
    virtual void waitMilliseconds(int milliseconds) = 0;
};

// The machine's own: units in a folder of systemd's (/etc/systemd/system), and /bin/systemctl run
// directly (no shell).
class SystemdServiceManager : public ServiceManager
{
public:
    explicit SystemdServiceManager(std::string unitDirectory = "/etc/systemd/system",
                                   std::string systemctlPath = "/bin/systemctl");
    bool unitExists(const std::string& unitName) override;
    bool writeUnit(const std::string& unitName, const std::string& text, std::string& error) override;
    bool deleteUnit(const std::string& unitName, std::string& error) override;
    bool systemctl(const std::vector<std::string>& arguments, std::string* output, std::string& error) override;
    void waitMilliseconds(int milliseconds) override;

private:
    std::string directory;
    std::string program;
};
