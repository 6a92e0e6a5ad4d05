#pragma once

#include <mutex>

// FFTW's planner (plan creation and destruction, in single and double precision) is not thread-safe;
// every plan of the library is made and destroyed under this one lock. Executing a plan needs no lock.
std::mutex& fftwPlannerMutex();
