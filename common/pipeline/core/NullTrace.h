#pragma once

#include "ITrace.h"

// The sink while tracing is off: every range gets id 0 and nothing is recorded.
class NullTrace : public ITrace
{
public:
    int begin(const std::string& name, const std::string& category) override;
    void end(int id) override;
    int asyncBegin(const std::string& name, const std::string& category) override;
    void asyncEnd(int id) override;
    void instant(const std::string& name) override;
    void setThreadName(const std::string& name) override;
};
