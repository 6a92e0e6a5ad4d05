/*
 * Implements the tracing calls as no-ops, so that callers need not check whether tracing is on.
 */
#include "NullTrace.h"

int NullTrace::begin(const std::string&, const std::string&)
{
    return 0;
}

void NullTrace::end(int) {}

int NullTrace::asyncBegin(const std::string&, const std::string&)
{
    return 0;
}

void NullTrace::asyncEnd(int) {}

void NullTrace::instant(const std::string&) {}

void NullTrace::setThreadName(const std::string&) {}
