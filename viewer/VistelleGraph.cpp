#include "viewer/VistelleGraph.h"

#include "common/HresultException.h"
#include "viewer/Vistelle.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>
#include <gio/gio.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The pipeline's streaming threads: one thread of our own per task, joined
// when the task ends, so that a stopped pipeline leaves no thread behind
// (GLib's shared pool keeps idle threads for a while).
struct VistelleTaskPool {
    GstTaskPool Parent;
};
struct VistelleTaskPoolClass {
    GstTaskPoolClass ParentClass;
};
G_DEFINE_TYPE(VistelleTaskPool, vistelle_task_pool, GST_TYPE_TASK_POOL)

static void VistellePoolPrepare(GstTaskPool*, GError**) {}
static void VistellePoolCleanup(GstTaskPool*) {}

static gpointer VistellePoolPush(GstTaskPool*, GstTaskPoolFunction Function, gpointer Data, GError** Error)
{
    try {
        return new std::thread(Function, Data);
    } catch (...) {
        g_set_error(Error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "no thread for a streaming task");
        return nullptr;
    }
}

static void VistellePoolJoin(GstTaskPool*, gpointer Id)
{
    auto* Thread = static_cast<std::thread*>(Id);
    if (!Thread)
        return;
    if (Thread->joinable())
        Thread->join();
    delete Thread;
}

static void vistelle_task_pool_class_init(VistelleTaskPoolClass* Class)
{
    GstTaskPoolClass* Pool = GST_TASK_POOL_CLASS(Class);
    Pool->prepare = VistellePoolPrepare;
    Pool->cleanup = VistellePoolCleanup;
    Pool->push = VistellePoolPush;
    Pool->join = VistellePoolJoin;
}

static void vistelle_task_pool_init(VistelleTaskPool*) {}

namespace {

constexpr int32_t E_POINTER_HR = static_cast<int32_t>(0x80004003u);
constexpr int32_t E_FAIL_HR = static_cast<int32_t>(0x80004005u);
// "Class not registered": a GStreamer element that is not installed.
constexpr int32_t CLASS_NOT_REGISTERED = static_cast<int32_t>(0x80040154u);

// A program number no stream carries: the demultiplexer then starts none.
constexpr int NoProgram = 0x10000;
constexpr int SocketBufferBytes = 4 * 1024 * 1024;

void EnsureGstreamer()
{
    static bool Ready = false;
    if (Ready)
        return;
    GError* Error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &Error)) {
        if (Error)
            g_error_free(Error);
        throw HresultException(E_FAIL_HR);
    }
    Ready = true;
}

bool FactoryExists(const char* Name)
{
    GstElementFactory* F = gst_element_factory_find(Name);
    if (!F)
        return false;
    gst_object_unref(F);
    return true;
}

// A bin from a launch description, its unlinked pads ghosted; null when the
// description does not parse.
GstElement* MakeBin(const std::string& Description)
{
    GError* Error = nullptr;
    GstElement* Bin = gst_parse_bin_from_description(Description.c_str(), TRUE, &Error);
    if (Error) {
        g_error_free(Error);
        if (Bin)
            gst_object_unref(Bin);
        return nullptr;
    }
    return Bin;
}

void LinkDecoded(GstElement*, GstPad* Pad, gpointer Renderer)
{
    GstPad* Input = gst_element_get_static_pad(GST_ELEMENT(Renderer), "sink");
    if (Input) {
        if (!gst_pad_is_linked(Input))
            gst_pad_link(Pad, Input);
        gst_object_unref(Input);
    }
}

// queue ! decodebin ! <Renderer>, in a bin with the queue's input as its
// "sink" pad; the decoder picks what the stream needs. Null when the
// renderer does not parse.
GstElement* MakeDecodingBranch(const std::string& Renderer)
{
    GstElement* Output = MakeBin(Renderer);
    if (!Output)
        return nullptr;
    GstElement* Queue = gst_element_factory_make("queue", nullptr);
    GstElement* Decoder = gst_element_factory_make("decodebin", nullptr);
    GstElement* Branch = gst_bin_new(nullptr);
    if (!Queue || !Decoder || !Branch) {
        for (GstElement* E : {Output, Queue, Decoder, Branch})
            if (E)
                gst_object_unref(gst_object_ref_sink(E));
        return nullptr;
    }
    gst_bin_add_many(GST_BIN(Branch), Queue, Decoder, Output, nullptr);
    gst_element_link(Queue, Decoder);
    g_signal_connect(Decoder, "pad-added", G_CALLBACK(LinkDecoded), Output);
    GstPad* Input = gst_element_get_static_pad(Queue, "sink");
    gst_element_add_pad(Branch, gst_ghost_pad_new("sink", Input));
    gst_object_unref(Input);
    return Branch;
}

// Sinks added to a playing pipeline start without prerolling: they must not
// send the whole pipeline back to pause until they have their first buffer.
void StartWithoutPreroll(GstElement* Branch)
{
    if (!GST_IS_BIN(Branch))
        return;
    GstIterator* It = gst_bin_iterate_sinks(GST_BIN(Branch));
    GValue Item = G_VALUE_INIT;
    while (gst_iterator_next(It, &Item) == GST_ITERATOR_OK) {
        GstElement* E = GST_ELEMENT(g_value_get_object(&Item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(E), "async"))
            g_object_set(E, "async", FALSE, nullptr);
        g_value_reset(&Item);
    }
    g_value_unset(&Item);
    gst_iterator_free(It);
}

// Whether a renderer described by Description can open its device.
bool SinkWorks(const std::string& Description)
{
    GstElement* Bin = MakeBin(Description);
    if (!Bin)
        return false;
    gst_object_ref_sink(Bin);
    bool Ok = gst_element_set_state(Bin, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(Bin, GST_STATE_NULL);
    gst_object_unref(Bin);
    return Ok;
}

// Letterbox: every element of the bin that can keep the picture's aspect
// ratio does so. Returns whether any could.
bool SetLetterbox(GstElement* Bin)
{
    bool Any = false;
    GstIterator* It = gst_bin_iterate_recurse(GST_BIN(Bin));
    GValue Item = G_VALUE_INIT;
    while (gst_iterator_next(It, &Item) == GST_ITERATOR_OK) {
        GstElement* E = GST_ELEMENT(g_value_get_object(&Item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(E), "force-aspect-ratio")) {
            g_object_set(E, "force-aspect-ratio", TRUE, nullptr);
            Any = true;
        }
        g_value_reset(&Item);
    }
    g_value_unset(&Item);
    gst_iterator_free(It);
    return Any;
}

bool IsMulticast(uint32_t NetworkOrderAddress)
{
    return (ntohl(NetworkOrderAddress) >> 28) == 0xE;
}

// A UDP socket bound to the local address and port; for a group address,
// bound to the group and joined on the local interface.
int OpenSocket(uint32_t LocalAddress, uint16_t LocalPort, uint32_t Group)
{
    int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        throw HresultException(HresultFromErrno(errno));
    bool Multicast = IsMulticast(Group);
    int One = 1;
    if (Multicast)
        setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    int Size = SocketBufferBytes;
    setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Size, sizeof Size);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(LocalPort);
    Address.sin_addr.s_addr = Multicast ? Group : LocalAddress;
    if (bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
        int Err = errno;
        close(Fd);
        throw HresultException(HresultFromErrno(Err));
    }
    if (Multicast) {
        ip_mreq Membership{};
        Membership.imr_multiaddr.s_addr = Group;
        Membership.imr_interface.s_addr = LocalAddress;
        if (setsockopt(Fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &Membership, sizeof Membership) != 0) {
            int Err = errno;
            close(Fd);
            throw HresultException(HresultFromErrno(Err));
        }
    }
    return Fd;
}

// The PID of a demultiplexer pad: the last field of its name
// ("video_1_0100"), in hexadecimal.
int64_t PidOfPad(const std::string& Name)
{
    size_t Cut = Name.rfind('_');
    if (Cut == std::string::npos || Cut + 1 >= Name.size())
        return -1;
    char* End = nullptr;
    long Value = std::strtol(Name.c_str() + Cut + 1, &End, 16);
    if (*End != 0 || Value < 0 || Value > 0x1FFF)
        return -1;
    return Value;
}

std::string EnvOr(const char* Name, const char* Default)
{
    const char* V = std::getenv(Name);
    return (V && *V) ? std::string(V) : std::string(Default ? Default : "");
}

} // namespace

TVistelleGraph::TVistelleGraph(bool /*Mpeg1Audio*/, bool FileModeFlag) : FileMode(FileModeFlag)
{
    EnsureGstreamer();
    // The decoders are picked per stream by decodebin; without it nothing can
    // be shown.
    for (const char* F : {"queue", "tsdemux", "decodebin", "videoconvert", "videoscale", "audioconvert",
                          "audioresample", "fakesink", FileMode ? "filesrc" : "udpsrc"})
        if (!FactoryExists(F))
            throw HresultException(CLASS_NOT_REGISTERED);

    // The video renderer: one that can open the display, as the host's
    // environment allows.
    VideoSinkDescription = EnvOr("VISTELLE_VIDEO_SINK", nullptr);
    if (VideoSinkDescription.empty()) {
        for (const char* S : {"xvimagesink", "ximagesink"})
            if (Window.Handle() && FactoryExists(S) && SinkWorks(S)) {
                VideoSinkDescription = S;
                break;
            }
        if (VideoSinkDescription.empty())
            throw HresultException(E_POINTER_HR); // no video window
    } else if (!SinkWorks(VideoSinkDescription)) {
        throw HresultException(E_POINTER_HR);
    }
    AudioSinkDescription = EnvOr("VISTELLE_AUDIO_SINK", "autoaudiosink");
    if (!SinkWorks(AudioSinkDescription))
        throw HresultException(E_POINTER_HR); // no audio renderer
    if (GstElement* Probe = MakeBin(VideoSinkDescription)) {
        gst_object_ref_sink(Probe);
        LetterboxCapable = SetLetterbox(Probe);
        gst_object_unref(Probe);
    }

    TaskPool = GST_TASK_POOL(g_object_new(vistelle_task_pool_get_type(), nullptr));
    Pipeline = gst_pipeline_new("vistelle");
    Source = gst_element_factory_make(FileMode ? "filesrc" : "udpsrc", nullptr);
    GstElement* Queue = gst_element_factory_make("queue", nullptr);
    Demux = gst_element_factory_make("tsdemux", nullptr);
    if (!Source || !Queue || !Demux) {
        for (GstElement* E : {Source, Queue, Demux})
            if (E)
                gst_object_unref(gst_object_ref_sink(E));
        gst_object_unref(Pipeline);
        gst_object_unref(TaskPool);
        throw HresultException(CLASS_NOT_REGISTERED);
    }
    gst_bin_add_many(GST_BIN(Pipeline), Source, Queue, Demux, nullptr);
    if (!FileMode) {
        GstCaps* Caps = gst_caps_from_string("video/mpegts,systemstream=(boolean)true,packetsize=(int)188");
        // The socket is ours: bound, and joined to its group, as configured.
        g_object_set(Source, "caps", Caps, "close-socket", FALSE, "auto-multicast", FALSE, nullptr);
        gst_caps_unref(Caps);
    }
    // Room for a few seconds of stream between the source and the demultiplexer.
    g_object_set(Queue, "max-size-buffers", 0u, "max-size-time", guint64(0), "max-size-bytes", 8u * 1024 * 1024,
                 nullptr);
    if (!gst_element_link_many(Source, Queue, Demux, nullptr)) {
        gst_object_unref(Pipeline);
        gst_object_unref(TaskPool);
        throw HresultException(E_FAIL_HR);
    }
    g_signal_connect(Demux, "pad-added", G_CALLBACK(OnPadAdded), this);
    GstPad* DemuxInput = gst_element_get_static_pad(Demux, "sink");
    gst_pad_add_probe(DemuxInput, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      reinterpret_cast<GstPadProbeCallback>(OnStreamData), this, nullptr);
    gst_object_unref(DemuxInput);
    GstBus* Bus = gst_pipeline_get_bus(GST_PIPELINE(Pipeline));
    gst_bus_set_sync_handler(Bus, reinterpret_cast<GstBusSyncHandler>(OnBusMessage), this, nullptr);
    gst_object_unref(Bus);
    SelectProgram();
}

TVistelleGraph::~TVistelleGraph()
{
    {
        std::lock_guard<std::mutex> G(Lock);
        ++Generation;
    }
    if (Pipeline) {
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        RemoveBranches();
        GstBus* Bus = gst_pipeline_get_bus(GST_PIPELINE(Pipeline));
        gst_bus_set_sync_handler(Bus, nullptr, nullptr, nullptr);
        gst_object_unref(Bus);
        gst_object_unref(Pipeline);
    }
    if (Socket)
        g_object_unref(Socket);
    if (TaskPool)
        gst_object_unref(TaskPool);
}

void TVistelleGraph::SetState(int State)
{
    // Without a socket of ours (its configuration failed) the network source
    // would open one of its own on a port nobody chose.
    if (!FileMode && !Socket && State > GST_STATE_READY)
        throw HresultException(E_FAIL_HR);
    Target = State;
    if (gst_element_set_state(Pipeline, static_cast<GstState>(State)) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        RemoveBranches();
        Target = GST_STATE_NULL;
        throw HresultException(E_FAIL_HR);
    }
}

void TVistelleGraph::Run() { SetState(GST_STATE_PLAYING); }
void TVistelleGraph::Pause() { SetState(GST_STATE_PAUSED); }
// The demultiplexer drops its pads on the way down; their renderers go too,
// or a renderer that never gets data again would hold the next start.
void TVistelleGraph::Stop()
{
    SetState(GST_STATE_READY);
    RemoveBranches();
}

// Brings the pipeline down to Through (READY keeps the source open, NULL
// releases it), applies the selection and goes back to the state the host
// asked for. The demultiplexer forgets its programs on the way down, so the
// chosen PIDs get their renderers when their program comes up again.
void TVistelleGraph::Restart(int Through)
{
    {
        std::lock_guard<std::mutex> G(Lock);
        ++Generation; // a swap still waiting for its pad does nothing now
    }
    int Back = Target;
    if (Back > Through)
        gst_element_set_state(Pipeline, static_cast<GstState>(Through));
    RemoveBranches();
    {
        std::lock_guard<std::mutex> G(Lock);
        Scanner.Restart();
        SelectProgram();
    }
    if (Back > Through)
        SetState(Back);
}

void TVistelleGraph::RemoveBranches()
{
    std::vector<TLink> Old;
    std::vector<GstElement*> Swapped;
    GstElement* Sink = nullptr;
    {
        std::lock_guard<std::mutex> G(Lock);
        ++Generation; // a swap still waiting for its pad does nothing now
        Old.swap(Links);
        Swapped.swap(Stale);
        std::swap(Sink, VideoSink);
    }
    for (const TLink& L : Old) {
        Swapped.push_back(L.Branch);
        gst_object_unref(L.Pad);
    }
    for (GstElement* B : Swapped) {
        gst_element_set_state(B, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(Pipeline), B);
        gst_object_unref(B);
    }
    if (Sink)
        gst_object_unref(Sink);
}

// Called with Lock held: the program the demultiplexer is to start is the
// one that carries the chosen video PID, else the chosen audio PID; none
// while they are chosen but not yet seen in a program map; the first one
// while nothing is chosen (then everything is dropped anyway).
int TVistelleGraph::DesiredProgram() const
{
    if (WantedVideo < 0 && WantedAudio < 0)
        return -1;
    for (int64_t Pid : {WantedVideo, WantedAudio}) {
        int Carrier = (Pid >= 0 && Pid <= 0x1FFF) ? Scanner.ProgramOf(static_cast<uint16_t>(Pid)) : -1;
        if (Carrier >= 0)
            return Carrier;
    }
    return NoProgram;
}

void TVistelleGraph::SelectProgram()
{
    int Program = DesiredProgram();
    if (Program != RequestedProgram) {
        RequestedProgram = Program;
        g_object_set(Demux, "program-number", Program, nullptr);
    }
}

void TVistelleGraph::OnPadAdded(GstElement*, GstPad* Pad, void* Self)
{
    static_cast<TVistelleGraph*>(Self)->PadAdded(Pad);
}

namespace {

struct TPadInfo {
    int64_t Pid;
    bool Video;
    bool Audio;
};

TPadInfo InfoOfPad(GstPad* Pad)
{
    gchar* NameText = gst_pad_get_name(Pad);
    std::string Name = NameText ? NameText : "";
    g_free(NameText);
    return {PidOfPad(Name), Name.rfind("video", 0) == 0, Name.rfind("audio", 0) == 0};
}

} // namespace

// A renderer for the chosen video or audio PID, else a sink that drops.
GstElement* TVistelleGraph::MakeBranch(bool RenderVideo, bool RenderAudio, GstElement** Overlay)
{
    GstElement* Branch = nullptr;
    *Overlay = nullptr;
    if (RenderVideo) {
        Branch = MakeDecodingBranch("videoconvert ! videoscale ! " + VideoSinkDescription);
        if (Branch) {
            SetLetterbox(Branch);
            *Overlay = gst_bin_get_by_interface(GST_BIN(Branch), GST_TYPE_VIDEO_OVERLAY);
            if (*Overlay) {
                if (Window.Handle())
                    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(*Overlay), Window.Handle());
                gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(*Overlay), FALSE);
            }
        }
    } else if (RenderAudio) {
        Branch = MakeDecodingBranch("audioconvert ! audioresample ! " + AudioSinkDescription);
    }
    if (!Branch) {
        Branch = gst_element_factory_make("fakesink", nullptr);
        if (Branch)
            g_object_set(Branch, "sync", FALSE, "async", FALSE, nullptr);
    }
    return Branch;
}

// Puts Branch into the pipeline behind Pad and starts it.
void TVistelleGraph::Attach(GstPad* Pad, GstElement* Branch, GstElement* Overlay)
{
    gst_bin_add(GST_BIN(Pipeline), Branch);
    GstPad* SinkPad = gst_element_get_static_pad(Branch, "sink");
    if (SinkPad) {
        gst_pad_link(Pad, SinkPad);
        gst_object_unref(SinkPad);
    }
    gst_element_sync_state_with_parent(Branch);
    if (Overlay) {
        if (VideoSink)
            gst_object_unref(VideoSink);
        VideoSink = Overlay;
    }
}

void TVistelleGraph::PadAdded(GstPad* Pad)
{
    TPadInfo Info = InfoOfPad(Pad);
    std::lock_guard<std::mutex> G(Lock);
    bool RenderVideo = Info.Video && Info.Pid >= 0 && Info.Pid == WantedVideo;
    bool RenderAudio = Info.Audio && Info.Pid >= 0 && Info.Pid == WantedAudio;
    GstElement* Overlay = nullptr;
    GstElement* Branch = MakeBranch(RenderVideo, RenderAudio, &Overlay);
    if (!Branch)
        return;
    Attach(Pad, Branch, Overlay);
    Links.push_back({GST_PAD(gst_object_ref(Pad)), GST_ELEMENT(gst_object_ref(Branch)), Info.Pid, Info.Video,
                     Info.Audio, RenderVideo || RenderAudio});
}

namespace {
struct TSwapJob {
    TVistelleGraph* Graph;
    uint64_t Generation;
};
} // namespace

int TVistelleGraph::OnPadIdle(GstPad* Pad, GstPadProbeInfo*, void* Job)
{
    auto* J = static_cast<TSwapJob*>(Job);
    J->Graph->SwapBranch(Pad, J->Generation);
    return GST_PAD_PROBE_REMOVE;
}

// Runs while Pad carries no data: Pad gets the branch the chosen PIDs ask
// for now, and its old branch is left for the host's thread to remove.
void TVistelleGraph::SwapBranch(GstPad* Pad, uint64_t JobGeneration)
{
    std::lock_guard<std::mutex> G(Lock);
    if (JobGeneration != Generation)
        return; // the pipeline was restarted meanwhile
    for (TLink& L : Links) {
        if (L.Pad != Pad)
            continue;
        bool RenderVideo = L.Video && L.Pid == WantedVideo;
        bool RenderAudio = L.Audio && L.Pid == WantedAudio;
        if ((RenderVideo || RenderAudio) == L.Render)
            break;
        GstElement* Overlay = nullptr;
        GstElement* Branch = MakeBranch(RenderVideo, RenderAudio, &Overlay);
        if (!Branch)
            break;
        if (GstPad* Peer = gst_pad_get_peer(Pad)) {
            gst_pad_unlink(Pad, Peer);
            gst_object_unref(Peer);
        }
        StartWithoutPreroll(Branch);
        Attach(Pad, Branch, Overlay);
        Stale.push_back(L.Branch);
        L.Branch = GST_ELEMENT(gst_object_ref(Branch));
        L.Render = RenderVideo || RenderAudio;
        break;
    }
    --PendingSwaps;
    Swapped.notify_all();
}

// While playing, a PID of the program on screen is switched without a
// restart: each pad whose role changes gets its new branch the moment it
// carries no data. Returns false when that is not possible (another
// program, a PID without pad yet, not playing, or the pads stay busy).
bool TVistelleGraph::SwapInPlace()
{
    std::vector<GstPad*> Pads;
    uint64_t Gen;
    {
        std::lock_guard<std::mutex> G(Lock);
        if (Target != GST_STATE_PLAYING || RequestedProgram < 0 || RequestedProgram == NoProgram ||
            DesiredProgram() != RequestedProgram)
            return false;
        for (int64_t Pid : {WantedVideo, WantedAudio})
            if (Pid >= 0 && std::none_of(Links.begin(), Links.end(), [&](const TLink& L) { return L.Pid == Pid; }))
                return false;
        for (const TLink& L : Links) {
            bool Render = (L.Video && L.Pid == WantedVideo) || (L.Audio && L.Pid == WantedAudio);
            if (Render != L.Render)
                Pads.push_back(GST_PAD(gst_object_ref(L.Pad)));
        }
        PendingSwaps = int(Pads.size());
        Gen = Generation;
    }
    for (GstPad* Pad : Pads)
        gst_pad_add_probe(Pad, GST_PAD_PROBE_TYPE_IDLE, reinterpret_cast<GstPadProbeCallback>(OnPadIdle),
                          new TSwapJob{this, Gen}, [](gpointer J) { delete static_cast<TSwapJob*>(J); });
    bool Done;
    std::vector<GstElement*> Old;
    {
        std::unique_lock<std::mutex> G(Lock);
        Done = Swapped.wait_for(G, std::chrono::seconds(2), [this] { return PendingSwaps == 0; });
        Old.swap(Stale);
    }
    for (GstElement* B : Old) {
        gst_element_set_state(B, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(Pipeline), B);
        gst_object_unref(B);
    }
    for (GstPad* Pad : Pads)
        gst_object_unref(Pad);
    return Done;
}

int TVistelleGraph::OnBusMessage(GstBus*, GstMessage* Message, void* Self)
{
    // Streaming tasks run on the graph's own threads.
    if (GST_MESSAGE_TYPE(Message) == GST_MESSAGE_STREAM_STATUS) {
        GstStreamStatusType Type;
        GstElement* Owner = nullptr;
        gst_message_parse_stream_status(Message, &Type, &Owner);
        const GValue* Value = gst_message_get_stream_status_object(Message);
        if (Type == GST_STREAM_STATUS_TYPE_CREATE && Value && G_VALUE_HOLDS(Value, GST_TYPE_TASK))
            gst_task_set_pool(GST_TASK(g_value_get_object(Value)), static_cast<TVistelleGraph*>(Self)->TaskPool);
    }
    // No main loop drains the bus: every message ends here.
    return GST_BUS_DROP;
}

int TVistelleGraph::OnStreamData(GstPad*, GstPadProbeInfo* Info, void* Self)
{
    static_cast<TVistelleGraph*>(Self)->StreamData(Info);
    return GST_PAD_PROBE_OK;
}

// Every piece of the stream passes here before the demultiplexer reads it.
// The program maps found in it tell which program carries the chosen PIDs,
// and the demultiplexer learns the program to start before it reads that
// program's map.
void TVistelleGraph::StreamData(GstPadProbeInfo* Info)
{
    auto Scan = [this](GstBuffer* Buffer) {
        GstMapInfo Map;
        if (!gst_buffer_map(Buffer, &Map, GST_MAP_READ))
            return;
        std::lock_guard<std::mutex> G(Lock);
        if (Scanner.Feed(Map.data, Map.size))
            SelectProgram();
        gst_buffer_unmap(Buffer, &Map);
    };
    if (GstBuffer* Buffer = GST_PAD_PROBE_INFO_BUFFER(Info); Buffer && (Info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
        Scan(Buffer);
    } else if (Info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* List = GST_PAD_PROBE_INFO_BUFFER_LIST(Info);
        for (guint i = 0; List && i < gst_buffer_list_length(List); ++i)
            Scan(gst_buffer_list_get(List, i));
    }
}

void TVistelleGraph::Expose()
{
    GstElement* Sink = nullptr;
    {
        std::lock_guard<std::mutex> G(Lock);
        if (VideoSink)
            Sink = GST_ELEMENT(gst_object_ref(VideoSink));
    }
    if (!Sink)
        return;
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(Sink));
    // The window size changed: let the scaler negotiate the new one.
    if (GstPad* Pad = gst_element_get_static_pad(Sink, "sink")) {
        gst_pad_push_event(Pad, gst_event_new_reconfigure());
        gst_object_unref(Pad);
    }
    gst_object_unref(Sink);
}

void TVistelleGraph::UpdateVideoWindow(unsigned long Owner, const TVistelleRect& Rect)
{
    if (FullScreenNumber != 0 || Owner == 0)
        return;
    Window.PlaceInOwner(Owner, Rect);
    Expose();
}

void TVistelleGraph::SetFullScreenMonitor(int16_t N)
{
    FullScreenNumber = N;
    MonitorCount = 0;
    if (N != 0) {
        std::vector<TMonitorRect> Monitors = Window.Monitors();
        MonitorCount = static_cast<int16_t>(std::min<size_t>(Monitors.size(), 0x7FFF));
        if (N < 0 || Monitors.empty())
            return; // no such monitor: nothing moves
        const TMonitorRect& Monitor = Monitors[std::min<size_t>(size_t(N), Monitors.size()) - 1];
        if (unsigned long Current = Window.CurrentOwner())
            SavedOwner = Current; // a second switch keeps the first owner
        Window.PlaceOnMonitor(Monitor);
        Expose();
        if (!LetterboxCapable)
            throw HresultException(E_POINTER_HR); // shown, but not letterboxed
    } else if (SavedOwner != 0) {
        Window.ReturnToOwner(SavedOwner);
    }
}

void TVistelleGraph::MapStreamPid(bool Video, uint32_t Pid)
{
    {
        std::lock_guard<std::mutex> G(Lock);
        int64_t& Wanted = Video ? WantedVideo : WantedAudio;
        if (Wanted == int64_t(Pid))
            return;
        Wanted = Pid;
    }
    if (!SwapInPlace())
        Restart(GST_STATE_READY);
}

void TVistelleGraph::ConfigureUnicastSource(uint32_t LocalAddress, uint16_t LocalPort)
{
    ConfigureNetwork(LocalAddress, LocalPort, 0);
}

void TVistelleGraph::ConfigureMulticastSource(uint32_t LocalAddress, uint16_t LocalPort, uint32_t MulticastAddress)
{
    ConfigureNetwork(LocalAddress, LocalPort, MulticastAddress);
}

void TVistelleGraph::ConfigureNetwork(uint32_t LocalAddress, uint16_t LocalPort, uint32_t Group)
{
    if (FileMode)
        return;
    int Back = Target;
    int Fd = -1;
    try {
        Fd = OpenSocket(LocalAddress, LocalPort, Group);
    } catch (const HresultException& E) {
        // Our own socket may hold the port: release it and try once more.
        if (!Socket || (E.Hresult & 0xFFFF) != EADDRINUSE || SocketPort != LocalPort)
            throw;
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        RemoveBranches();
        g_object_set(Source, "socket", nullptr, nullptr);
        g_object_unref(Socket);
        Socket = nullptr;
        Target = GST_STATE_NULL;
        Fd = OpenSocket(LocalAddress, LocalPort, Group);
    }
    GError* Error = nullptr;
    GSocket* NewSocket = g_socket_new_from_fd(Fd, &Error);
    if (!NewSocket) {
        if (Error)
            g_error_free(Error);
        close(Fd);
        throw HresultException(E_FAIL_HR);
    }
    if (Target > GST_STATE_NULL)
        gst_element_set_state(Pipeline, GST_STATE_NULL);
    RemoveBranches();
    g_object_set(Source, "socket", NewSocket, nullptr);
    if (Socket)
        g_object_unref(Socket);
    Socket = NewSocket;
    SocketPort = LocalPort;
    {
        std::lock_guard<std::mutex> G(Lock);
        Scanner.Clear(); // another stream, other program maps
        SelectProgram();
    }
    if (Back > GST_STATE_NULL)
        SetState(Back);
}

void TVistelleGraph::LoadSourceFile(const std::string& Path)
{
    if (!FileMode)
        throw HresultException(E_POINTER_HR); // no file source in the graph
    struct stat Info {};
    if (Path.empty() || stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode) || access(Path.c_str(), R_OK) != 0)
        throw HresultException(HresultFromErrno(errno ? errno : ENOENT));
    int Back = Target;
    if (Back > GST_STATE_READY)
        gst_element_set_state(Pipeline, GST_STATE_READY);
    RemoveBranches();
    g_object_set(Source, "location", Path.c_str(), nullptr);
    {
        std::lock_guard<std::mutex> G(Lock);
        Scanner.Clear();
        SelectProgram();
    }
    if (Back > GST_STATE_READY)
        SetState(Back);
}
