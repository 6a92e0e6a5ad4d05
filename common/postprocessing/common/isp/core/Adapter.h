#pragma once

namespace IxaIsp {

class PipeConfigurer;
class Ticket;

// The application's hook that fills a new ticket's per-frame algorithm settings.
class Adapter
{
public:
    virtual ~Adapter();
    virtual void apply(PipeConfigurer* configurer, Ticket* ticket) = 0;
};

} // namespace IxaIsp
