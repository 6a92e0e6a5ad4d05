#pragma once

#include <memory>

namespace IxaIsp {

class PipeConfigurerBase;
class Ticket;

// The per-frame rule of the full-quality modes, which split luma from chroma and subsample and
// denoise only the chroma: the chroma is subsampled only when it is also denoised. When the
// frame's settings switch "ChromaNoiseFilter" off, "ChromaSubsample" is switched off for that frame;
// otherwise nothing changes ("ChromaSubsample" is never switched on here). Runs after the adapters
// and the overrides, so their state of the noise filter decides. NotFound when the configurer's
// chain lacks either instance, NotSupported when the settings hold no "ChromaSubsample" pool.
void adjustFullQualitySettings(PipeConfigurerBase& configurer, const std::shared_ptr<Ticket>& ticket);

} // namespace IxaIsp
