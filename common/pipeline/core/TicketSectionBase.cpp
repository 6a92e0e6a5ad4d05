/*
 * Holds the out-of-line definition of the sections' virtual destructor.
 */
#include "TicketSectionBase.h"

TicketSectionBase::~TicketSectionBase() = default;
