#pragma once

#include <complex>
#include <cstdio>

// Plane-wave response of the rigid-sphere head at angle theta from the ear, mu = 2 pi f a / c (the
// series of the binaural HRTF set, TableGenerator.cpp).
std::complex<double> table_sphere_response(double mu, double theta);

// Appends the low-complexity renderers' tables and their accessors (tables/LcTables.h) to the
// generated source.
void lc_tables_write(FILE* out);
