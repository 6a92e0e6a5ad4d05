/*
 * Blends a constant with a cosine; an on-axis wave gives 1.
 */
#include "CapsuleDirectivity.h"

double spac_capsule_directivity(double cosAngle, double frequencyHz)
{
    const double r = frequencyHz / 1500.0;
    const double beta = 0.016 + 0.484 * r * r / (1.0 + r * r);
    return 1.0 - beta + beta * cosAngle;
}
