#pragma once
// Undrosa (libundrosa.so): receives UDP unicast or multicast datagrams on a
// thread of its own into a ring of fixed-size slots and hands them out one at a
// time to a single consumer.
//
// The program loads the library with dlopen and looks the four exports up with
// dlsym; use the function pointer types below. Every argument is 32 bits wide.
//
// Conventions:
// - An IPv4 address is passed in network byte order: 239.1.2.3 is the bytes
//   EF 01 02 03 in memory, the value 0x030201EF. 0 as a local address means
//   every local interface.
// - A port is passed in host order; only its low 16 bits count.
// - Times are milliseconds; a time limit or a wait of 0xFFFFFFFF means none.
// - The exports are called from one thread (or strictly one after another),
//   in the order start, any number of receive calls, stop.
//
// Results:
// - startReceive / startReceiveMC: 0 = the receiver runs; 1 = a receiver
//   already runs and nothing was changed; any other value = the start failed
//   and nothing is left running. A failure from the system gives its error
//   number (EADDRINUSE for a port that another socket holds, ...); a refused
//   argument, or an error number that would read as 0 or 1, gives
//   UNDROSA_START_FAILED.
// - receive: the number of bytes copied to Dest (at most MaxLen; the rest of a
//   longer datagram is dropped); 0 = no datagram within WaitMs; -1 = more than
//   TimeLimitMs have passed since the start, or no receiver runs.
// - stopReceive: 0.
#include <cstdint>

#define UNDROSA_LIBRARY_NAME "libundrosa.so"
#define UNDROSA_START_FAILED 0xFFFF
// The receive buffer the socket asks for (the kernel may grant less: it caps
// the request at twice net.core.rmem_max unless the process may force it).
#define UNDROSA_RECEIVE_BUFFER 12500000

// The exports themselves are declared for the library's own build only:
// callers bind them at run time through the pointer types below.
#ifdef UNDROSA_BUILDING
#define UNDROSA_EXPORT __attribute__((visibility("default")))

extern "C" {
UNDROSA_EXPORT int32_t startReceive(uint32_t LocalAddress, uint32_t Port, uint32_t SlotSize,
                                    uint32_t SlotCount, uint32_t TimeLimitMs) noexcept;
UNDROSA_EXPORT int32_t startReceiveMC(uint32_t LocalAddress, uint32_t Port, uint32_t SlotSize,
                                      uint32_t SlotCount, uint32_t TimeLimitMs,
                                      uint32_t MulticastAddress) noexcept;
UNDROSA_EXPORT int32_t receive(void* Dest, uint32_t MaxLen, uint32_t WaitMs) noexcept;
UNDROSA_EXPORT int32_t stopReceive(void) noexcept;
}
#endif

// Function pointer types for dlsym.
typedef int32_t (*TStartReceive)(uint32_t LocalAddress, uint32_t Port, uint32_t SlotSize,
                                 uint32_t SlotCount, uint32_t TimeLimitMs);
typedef int32_t (*TStartReceiveMC)(uint32_t LocalAddress, uint32_t Port, uint32_t SlotSize,
                                   uint32_t SlotCount, uint32_t TimeLimitMs,
                                   uint32_t MulticastAddress);
typedef int32_t (*TReceive)(void* Dest, uint32_t MaxLen, uint32_t WaitMs);
typedef int32_t (*TStopReceive)(void);
