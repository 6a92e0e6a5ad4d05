/*
 * Computes the lens's image circle and writes its centre and radius as fractions of the 2048
 * reference size. If the lens values or the result are unusable, the centre and radius settings
 * stay as they are, except that an incomplete frame still gets radius 0. The mask is enabled on
 * each path.
 */
#include "MaskAdapter.h"

#include "IspAdapterContext.h"
#include "LensValues.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <cmath>

namespace {

constexpr double ReferenceSize = 2048.0;
constexpr double Pi = 3.14159265358979323846;

} // namespace

MaskAdapter::MaskAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void MaskAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const bool dataMissing = context().ticket != nullptr && context().ticket->incomplete;
    const std::optional<LensValues> lens = LensValues::of(context());
    if (lens && std::isfinite(lens->fx) && lens->fx > 0.0f) {
        const double theta = double(lens->fieldOfView) * 0.5 * Pi / 180.0;
        const double t2 = theta * theta;
        // The fisheye's radius at that angle: fx theta (1 + K1 theta^2 + ... + K4 theta^8).
        const double distortion =
            1.0 +
            t2 * (double(lens->k[0]) + t2 * (double(lens->k[1]) + t2 * (double(lens->k[2]) + t2 * double(lens->k[3]))));
        // With fx 600, a 180 degree field of view and no distortion, theta is 1.5708 and the
        // circle 600 * 1.5708 * 1.08 = 1017.9 pixels, a radius setting of about 0.497.
        const double circle = double(lens->fx) * theta * distortion * 1.08;
        if (std::isfinite(circle)) {
            settings.set("centerX", float(double(lens->cx) / ReferenceSize));
            settings.set("centerY", float(double(lens->cy) / ReferenceSize));
            settings.set("radius", dataMissing ? 0.0f : float(circle / ReferenceSize));
            settings.set("enabled", true);
            return;
        }
    }
    if (dataMissing) {
        settings.set("radius", 0.0f);
    }
    settings.set("enabled", true);
}
