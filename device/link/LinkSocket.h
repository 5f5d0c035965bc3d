#pragma once
// The device link's UDP socket: bound to the link's local port on every
// interface, closed on exec.
#include <cstdint>

// Returns the socket, or -1 when it cannot be made or the port is taken.
int OpenLinkSocket(int32_t LocalPort);
