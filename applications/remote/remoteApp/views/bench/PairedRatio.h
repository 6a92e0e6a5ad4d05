#pragma once

// Ours / reference as the median of frames timed in pairs, one right after the other, so that
// both sides of every pair meet the same load on a shared machine. Each side is run once first,
// untimed, so that neither pays for a first draw. Prints "ratio <what>: <number>".
void printPairedRatio(const char* what, void (*ours)(), void (*reference)(), int pairs);
