/*
 * Holds the out-of-line destructor through which IspAdapter's map deletes its adapters.
 */
#include "IspAlgorithmAdapter.h"

IspAlgorithmAdapter::~IspAlgorithmAdapter() = default;
