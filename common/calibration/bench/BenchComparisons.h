#pragma once

// A comparison the calibration benchmark prints after its table, as "ratio <what>: ours /
// reference" over the two named rows. Register from a static initialiser of the source that
// defines the rows; the main prints them in registration order.
bool registerComparison(const char* what, const char* ours, const char* reference);
