#pragma once

// The capsule model the SPAC encoding tables are fitted to, and that the array fixtures of the tests
// reproduce: the amplitude response of a capsule of the camera's arrays to a plane wave arriving at an
// angle theta from the capsule's outward axis, at frequency f,
//   D(theta, f) = 1 - beta(f) + beta(f) cos theta,
//   beta(f) = 0.016 + 0.484 (f / 1500 Hz)^2 / (1 + (f / 1500 Hz)^2),
// nearly omnidirectional at low frequencies (the slight directivity of the mounting) and turning
// towards a cardioid above a few kHz, where the camera body shadows the capsules. Zero phase: the
// arrival delays are the array geometry's.
double spac_capsule_directivity(double cosAngle, double frequencyHz);
