#pragma once

// Takes "--smoke" out of a benchmark's arguments and says whether it was there. A smoke run is the
// suite's check that a benchmark still works: every row once, at a small size and without the
// minimum times its rows set for steady figures, so its figures mean nothing.
bool takeSmokeFlag(int* argc, char** argv);
