#pragma once
// The viewer's one pipeline: a TS source (UDP socket or file) feeding the
// transport-stream demultiplexer. The pads of the chosen video and audio PIDs
// are decoded and rendered (the video into the video window), every other pad
// ends in a sink that drops its data. Failures raise HresultException.
#include "viewer/PsiScanner.h"
#include "viewer/VideoWindow.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct TVistelleRect;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GSocket GSocket;
typedef struct _GstPadProbeInfo GstPadProbeInfo;
typedef struct _GstTaskPool GstTaskPool;

class TVistelleGraph {
public:
    // Mpeg1Audio: the audio PID carries MPEG-1 payload (decoding finds the
    // format by itself, so nothing differs). FileMode: a file source in place
    // of the network source.
    TVistelleGraph(bool Mpeg1Audio, bool FileMode);
    ~TVistelleGraph();
    TVistelleGraph(const TVistelleGraph&) = delete;
    TVistelleGraph& operator=(const TVistelleGraph&) = delete;

    void Run();
    void Pause();
    void Stop();

    void UpdateVideoWindow(unsigned long Owner, const TVistelleRect& Rect);
    void SetFullScreenMonitor(int16_t N);
    void MapStreamPid(bool Video, uint32_t Pid);
    void ConfigureUnicastSource(uint32_t LocalAddress, uint16_t LocalPort);
    void ConfigureMulticastSource(uint32_t LocalAddress, uint16_t LocalPort, uint32_t MulticastAddress);
    void LoadSourceFile(const std::string& Path);

    // State seen by tests through the exports' effects.
    int16_t FullScreenNumber = 0;
    int16_t MonitorCount = 0;
    unsigned long SavedOwner = 0;

private:
    void ConfigureNetwork(uint32_t LocalAddress, uint16_t LocalPort, uint32_t Group);
    void SetState(int State);
    void Restart(int Through);
    void RemoveBranches();
    bool SwapInPlace();
    void SwapBranch(GstPad* Pad, uint64_t JobGeneration);
    GstElement* MakeBranch(bool RenderVideo, bool RenderAudio, GstElement** Overlay);
    void Attach(GstPad* Pad, GstElement* Branch, GstElement* Overlay);
    int DesiredProgram() const;
    void SelectProgram();
    void Expose();
    void PadAdded(GstPad* Pad);
    void StreamData(GstPadProbeInfo* Info);

    static void OnPadAdded(GstElement*, GstPad* Pad, void* Self);
    static int OnBusMessage(GstBus*, GstMessage* Message, void* Self);
    static int OnStreamData(GstPad*, GstPadProbeInfo* Info, void* Self);
    static int OnPadIdle(GstPad* Pad, GstPadProbeInfo* Info, void* Job);

    bool FileMode;
    GstElement* Pipeline = nullptr;
    GstElement* Source = nullptr;
    GstElement* Demux = nullptr;
    GSocket* Socket = nullptr;
    GstTaskPool* TaskPool = nullptr;
    uint16_t SocketPort = 0;
    std::string VideoSinkDescription;
    std::string AudioSinkDescription;
    bool LetterboxCapable = false;
    int Target = 1; // GST_STATE_NULL
    TVideoWindow Window;

    // Shared with the streaming threads (pad-added, bus messages).
    std::mutex Lock;
    int64_t WantedVideo = -1;
    int64_t WantedAudio = -1;
    TPsiScanner Scanner;
    int RequestedProgram = -1;
    GstElement* VideoSink = nullptr;
    // What each demultiplexer pad feeds: a renderer (decoding branch) or a
    // sink that drops the data.
    struct TLink {
        GstPad* Pad;
        GstElement* Branch;
        int64_t Pid;
        bool Video;
        bool Audio;
        bool Render;
    };
    std::vector<TLink> Links;
    std::vector<GstElement*> Stale; // branches swapped out, to be removed
    uint64_t Generation = 0;        // counts pipeline restarts
    int PendingSwaps = 0;
    std::condition_variable Swapped;
};
