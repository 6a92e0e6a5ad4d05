#pragma once

#include <QString>

class IspAdapterContext;
class SpectralSolver;

// The process's spectral colour solver, configured for the frame's camera and custom illuminant;
// null when the frame has no ticket or the solver cannot be made.
SpectralSolver* spectralSolverFor(const IspAdapterContext& context, const QString& customIlluminantPath);
