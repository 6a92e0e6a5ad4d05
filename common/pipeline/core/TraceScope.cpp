/*
 * Keeps the id from begin so the destructor ends that range.
 */
#include "TraceScope.h"

#include "Tracing.h"

TraceScope::TraceScope(const QString& name)
    : id(Tracing::instance()->begin(name.toStdString()))
{
}

TraceScope::~TraceScope()
{
    Tracing::instance()->end(id);
}
