/*
 * Defines the category the header declares; a program needs exactly one definition.
 */
#include "ViewsLogging.h"

Q_LOGGING_CATEGORY(lcViews, "ixa.views")
