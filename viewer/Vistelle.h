#pragma once
// Vistelle (libvistelle.so): shows one program of an MPEG-2 transport stream,
// received over UDP or read from a file, in a window of the host application.
//
// A host loads the library with dlopen by path and looks the names below up
// with dlsym (linking against it directly would let its "pause" stand in for
// the C library's), and drives it through these exports, all from one thread.
//
// Conventions:
// - An IPv4 address is passed in network byte order, as Undrosa takes it:
//   239.1.2.3 is the bytes EF 01 02 03 in memory, the value 0x030201EF. A local
//   address of 0 means every local interface.
// - A port is passed in host order; only its low 16 bits count. A monitor
//   number counts its low 16 bits (signed), the flags their low 8 bits.
// - A window handle is an X11 window id of the host's display (for a Qt host:
//   winId() of a native widget on the xcb platform). The library draws into a
//   child window of its own that it places inside that window; mouse and key
//   events over the video go on to the host window.
// - A path is a NUL-terminated byte string of at most 259 bytes, passed to the
//   file system unchanged.
//
// Results: 0 = success; -1 = no graph exists (every export but init, initMC
// and deInit returns -1 until init has built one, and stores nothing), or a
// failure without an error code (setFile reports every failure as -1); any
// other value is the low 16 bits of the failing error code: a system error
// number for socket failures (EADDRINUSE ...), 0x4003 when no video window or
// audio renderer is available or the video cannot be letterboxed, 0x4005 when
// the pipeline refuses a state change, 0x0154 when a GStreamer element is not
// installed, 0x0578 when a window handle is not a window.
//
// Calling order: init or initMC first (with bit 1 of Flags for a file source),
// setFile before run in file mode, setVideoPid/setAudioPid to choose what is
// shown (nothing is rendered before), run/pause/stop at will, setVideoPosition
// when the host window moves or resizes, setFullScreen(n) to go to full screen
// on monitor n (counted from 1; the last one when there are fewer) and
// setFullScreen(0) to come back, deInit when done and before the next init.
//
// Environment: VISTELLE_VIDEO_SINK and VISTELLE_AUDIO_SINK replace the video
// and audio renderers by a GStreamer launch description (for example
// "fakesink sync=true" on a machine without a display or sound).
#include <cstdint>

#define VISTELLE_LIBRARY_NAME "libvistelle.so"

// The rectangle of the video inside the host window, in its client
// coordinates.
struct TVistelleRect {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
};

// Flags of init and initMC.
#define VISTELLE_MPEG1_AUDIO 0x01
#define VISTELLE_FILE_MODE 0x02

#ifdef VISTELLE_BUILDING
#define VISTELLE_EXPORT __attribute__((visibility("default")))
#else
#define VISTELLE_EXPORT
#endif

extern "C" {
VISTELLE_EXPORT void deInit(void);
VISTELLE_EXPORT int32_t init(const TVistelleRect* VideoRect, uint32_t Owner, uint32_t LocalAddress,
                             uint32_t LocalPort, uint32_t Flags);
VISTELLE_EXPORT int32_t initMC(const TVistelleRect* VideoRect, uint32_t Owner, uint32_t LocalAddress,
                               uint32_t LocalPort, uint32_t Flags, uint32_t MulticastAddress);
VISTELLE_EXPORT int32_t pause(void);
VISTELLE_EXPORT int32_t run(void);
VISTELLE_EXPORT int32_t setAudioPid(uint32_t PID);
VISTELLE_EXPORT int32_t setFile(const char* Path);
VISTELLE_EXPORT int32_t setFullScreen(uint32_t Monitor);
VISTELLE_EXPORT int32_t setLocalAddress(uint32_t LocalAddress);
VISTELLE_EXPORT int32_t setLocalPort(uint32_t LocalPort);
VISTELLE_EXPORT int32_t setMulticastAddress(uint32_t MulticastAddress);
VISTELLE_EXPORT int32_t setVideoPid(uint32_t PID);
VISTELLE_EXPORT int32_t setVideoPosition(const TVistelleRect* VideoRect, uint32_t Owner);
VISTELLE_EXPORT int32_t stop(void);
// The library's entry point, kept for hosts that look it up: it does nothing
// and returns 1.
VISTELLE_EXPORT int32_t DllMain(void* Module, uint32_t Reason, void* Reserved);
}

// Function pointer types for dlsym.
typedef void (*TVistelleDeInit)(void);
typedef int32_t (*TVistelleInit)(const TVistelleRect*, uint32_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*TVistelleInitMC)(const TVistelleRect*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*TVistelleCall)(void);
typedef int32_t (*TVistelleSetValue)(uint32_t);
typedef int32_t (*TVistelleSetFile)(const char*);
typedef int32_t (*TVistelleSetVideoPosition)(const TVistelleRect*, uint32_t);
