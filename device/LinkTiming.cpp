/*
 * Defines the global LinkTiming object, one instance for the whole program.
 */
#include "device/LinkTiming.h"

TLinkTiming LinkTiming;
