// Traces a fixed script through the process-wide holder and exits normally, so that the holder
// closes the file. Run by the tracing tests under one TARNIK_TRACING value per process.
#include "TraceScope.h"
#include "Tracing.h"
#include "TracingAsyncRange.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    Tracing* tracing = Tracing::instance();
    const int outer = tracing->begin("probe \"outer\"");
    // The sink is chosen once: changing the variable now must change nothing.
    setenv("TARNIK_TRACING", "1", 1);
    {
        TraceScope scope(QStringLiteral("[Writer] Encoding:7"));
    }
    TracingAsyncRange& range = TracingAsyncRange::instance();
    range.begin(3, "flow", 0);
    range.begin(3, "flow", 0);
    range.end(3);
    tracing->instant("mark");
    tracing->end(outer);
    const int last = tracing->begin("last");
    tracing->end(last);
    std::printf("begin=%d\nlast=%d\nenabled=%d\nsameRange=%d\n", outer, last, tracing->isEnabled() ? 1 : 0,
                &TracingAsyncRange::instance() == &range ? 1 : 0);
    return 0;
}
