/*
 * Defines the logging category that the storage service's sources share.
 */
#include "MmSupportLogging.h"

Q_LOGGING_CATEGORY(lcMmSupport, "ixa.mmsupport")
