/*
 * Defines the one category through which the shell's sources log.
 */
#include "ShellLogging.h"

Q_LOGGING_CATEGORY(lcShell, "ixa.shell")
