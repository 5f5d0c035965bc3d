#include "device/link/LinkTiming.h"

TLinkTiming LinkTiming;
