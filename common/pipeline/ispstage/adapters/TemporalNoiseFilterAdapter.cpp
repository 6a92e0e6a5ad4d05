/*
 * Chooses the denoiser section by input kind, then writes sigma and the frame count on both paths,
 * so nothing from an earlier frame carries over.
 */
#include "TemporalNoiseFilterAdapter.h"

#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "SettingsPool.h"
#include "TemporalDenoiserTicketSection.h"
#include "Ticket.h"

TemporalNoiseFilterAdapter::TemporalNoiseFilterAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void TemporalNoiseFilterAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    std::shared_ptr<const TemporalDenoiserTicketSection> section;
    if (const Ticket* ticket = context().ticket) {
        // The live kinds are denoised on the defaults; other inputs only when they ask for it.
        const InputKind kind = ticket->inputKind;
        section = kind == InputKind::Mov || kind == InputKind::MovPreview || kind == InputKind::MovQuarterPreview
                      ? sectionOrDefault<TemporalDenoiserTicketSection>(*ticket)
                      : optionalSection<TemporalDenoiserTicketSection>(*ticket);
    }
    if (!section) {
        settings.set("sigma", 0.0f);
        settings.set("frameCount", 1);
        return;
    }
    // The strength scales sigma linearly: 0.5 with a sigma scale of 20 gives 10.
    settings.set("sigma", section->strength * section->sigmaScale);
    // A strength of zero or below forces a single frame whatever count the section holds, matching
    // the pass made without a section.
    settings.set("frameCount", section->strength <= 0.0f ? 1 : section->frameCount);
}
