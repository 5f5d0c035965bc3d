// The exports of libvistelle.so and the library's module state.
#include "viewer/Vistelle.h"

#include "common/HresultException.h"
#include "viewer/VistelleGraph.h"

#include <cstring>

namespace {

// Module state, one set per process. The graph is a plain pointer: a host
// that unloads the library without deInit leaves it alone, as it would be
// left on the platform the library came from.
TVistelleGraph* ViewerGraph = nullptr;
// These values outlive the graph: deInit leaves them, so an init with a null Rect reuses the last
// rectangle.
TVistelleRect VideoRect{0, 0, 0, 0};
unsigned long Owner = 0;
uint32_t LocalAddress = 0;
uint16_t LocalPort = 56789;
uint32_t MulticastAddress = 0;

constexpr unsigned MaxPath = 260; // a path has at most 259 bytes

// The host's result for a failure: the low 16 bits of its code, or -1 when
// those are 0 (a failure must never read as success).
int32_t FailureResult(int32_t Hresult)
{
    // For example, 0x80070578 gives 0x0578.
    int32_t Low = Hresult & 0xFFFF;
    return Low != 0 ? Low : -1;
}

// No exception may cross the C interface into the host, so it becomes a result here.
template <class F>
int32_t Guarded(F&& Body)
{
    try {
        Body();
        return 0;
    } catch (const HresultException& E) {
        return FailureResult(E.Hresult);
    } catch (...) {
        return -1;
    }
}

template <class F>
int32_t WithGraph(F&& Body)
{
    // Setters store their value inside Body, so a call refused here changes nothing.
    if (!ViewerGraph)
        return -1;
    return Guarded(Body);
}

int32_t Build(const TVistelleRect* Rect, uint32_t NewOwner, uint32_t Flags)
{
    int32_t Result = Guarded([&] {
        // Built before the old one is deleted: when the constructor throws, ViewerGraph still
        // points to the old graph.
        auto* Graph = new TVistelleGraph((Flags & VISTELLE_MPEG1_AUDIO) != 0, (Flags & VISTELLE_FILE_MODE) != 0);
        // A graph still in place (the host skipped deInit) goes first.
        delete ViewerGraph;
        ViewerGraph = Graph;
    });
    if (Result != 0)
        return Result;
    Owner = NewOwner;
    if (Rect)
        VideoRect = *Rect;
    // A failure here is returned although the new graph exists, so deInit is still needed. An
    // owner of 0 places nothing.
    return Guarded([] { ViewerGraph->UpdateVideoWindow(Owner, VideoRect); });
}

} // namespace

extern "C" {

VISTELLE_EXPORT int32_t init(const TVistelleRect* Rect, uint32_t NewOwner, uint32_t Address, uint32_t Port,
                             uint32_t Flags)
{
    LocalAddress = Address;
    LocalPort = static_cast<uint16_t>(Port);
    int32_t Result = Build(Rect, NewOwner, Flags & 0xFF);
    if (Result != 0 || (Flags & VISTELLE_FILE_MODE))
        return Result;
    // On failure the graph stays without a socket; run and pause then return 0x4005 until a setter
    // configures one.
    return Guarded([] { ViewerGraph->ConfigureUnicastSource(LocalAddress, LocalPort); });
}

VISTELLE_EXPORT int32_t initMC(const TVistelleRect* Rect, uint32_t NewOwner, uint32_t Address, uint32_t Port,
                               uint32_t Flags, uint32_t Group)
{
    LocalAddress = Address;
    LocalPort = static_cast<uint16_t>(Port);
    MulticastAddress = Group;
    int32_t Result = Build(Rect, NewOwner, Flags & 0xFF);
    if (Result != 0 || (Flags & VISTELLE_FILE_MODE))
        return Result;
    // A Group that is not a multicast address is not joined; OpenSocket then binds to LocalAddress
    // as for unicast.
    return Guarded([] { ViewerGraph->ConfigureMulticastSource(LocalAddress, LocalPort, MulticastAddress); });
}

VISTELLE_EXPORT void deInit(void)
{
    // A second deInit finds null here, and deleting null does nothing.
    TVistelleGraph* Graph = ViewerGraph;
    ViewerGraph = nullptr;
    try {
        delete Graph;
    } catch (...) {
    }
}

VISTELLE_EXPORT int32_t run(void)
{
    return WithGraph([] { ViewerGraph->Run(); });
}

VISTELLE_EXPORT int32_t pause(void)
{
    return WithGraph([] { ViewerGraph->Pause(); });
}

VISTELLE_EXPORT int32_t stop(void)
{
    // Goes down to READY, not NULL: the graph keeps its socket, and run can start it again.
    return WithGraph([] { ViewerGraph->Stop(); });
}

VISTELLE_EXPORT int32_t setLocalAddress(uint32_t Address)
{
    return WithGraph([&] {
        // Stored first, so the value stays even when the socket cannot be opened. In file mode
        // only the storing takes effect.
        LocalAddress = Address;
        ViewerGraph->ConfigureMulticastSource(LocalAddress, LocalPort, MulticastAddress);
    });
}

VISTELLE_EXPORT int32_t setMulticastAddress(uint32_t Group)
{
    return WithGraph([&] {
        MulticastAddress = Group;
        // The socket is replaced at once, so a host that changes group and port in two calls
        // passes through a mix of old and new.
        ViewerGraph->ConfigureMulticastSource(LocalAddress, LocalPort, MulticastAddress);
    });
}

VISTELLE_EXPORT int32_t setLocalPort(uint32_t Port)
{
    return WithGraph([&] {
        LocalPort = static_cast<uint16_t>(Port);
        ViewerGraph->ConfigureMulticastSource(LocalAddress, LocalPort, MulticastAddress);
    });
}

VISTELLE_EXPORT int32_t setFullScreen(uint32_t Monitor)
{
    return WithGraph([&] {
        // 0xFFFF becomes -1: nothing moves, but the window counts as full screen until a call with
        // 0.
        int16_t N = static_cast<int16_t>(Monitor & 0xFFFF);
        ViewerGraph->SetFullScreenMonitor(N);
        // Must follow SetFullScreenMonitor, which resets the number that makes UpdateVideoWindow
        // return early. The window is then back in its owner at 0,0, and this restores its
        // rectangle.
        if (N == 0)
            ViewerGraph->UpdateVideoWindow(Owner, VideoRect);
    });
}

VISTELLE_EXPORT int32_t setVideoPid(uint32_t PID)
{
    // A PID above 0x1FFF matches no stream and so turns the video off.
    return WithGraph([&] { ViewerGraph->MapStreamPid(true, PID); });
}

VISTELLE_EXPORT int32_t setAudioPid(uint32_t PID)
{
    return WithGraph([&] { ViewerGraph->MapStreamPid(false, PID); });
}

VISTELLE_EXPORT int32_t setVideoPosition(const TVistelleRect* Rect, uint32_t NewOwner)
{
    return WithGraph([&] {
        // Stored in full screen too, where UpdateVideoWindow does nothing; setFullScreen(0) then
        // uses the new place.
        Owner = NewOwner;
        if (Rect)
            VideoRect = *Rect;
        ViewerGraph->UpdateVideoWindow(Owner, VideoRect);
    });
}

VISTELLE_EXPORT int32_t setFile(const char* Path)
{
    if (!ViewerGraph || !Path)
        return -1;
    // Looks at no more than 260 bytes; a result of 260 means that no terminator was found among
    // them.
    size_t Length = strnlen(Path, MaxPath);
    if (Length >= MaxPath)
        return -1;
    try {
        ViewerGraph->LoadSourceFile(std::string(Path, Length));
        return 0;
    } catch (...) {
        return -1;
    }
}

VISTELLE_EXPORT int32_t DllMain(void*, uint32_t, void*)
{
    return 1;
}

} // extern "C"
