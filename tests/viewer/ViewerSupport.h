/*
 * Gives viewer tests a library loader, a generated input stream and a record of what was rendered.
 * RegisterProbeSink has to run before a pipeline asks for the sink element by name. Each buffer
 * that reaches such an element goes through ProbeRender, which derives a format string from the
 * pad's caps and adds it to the process-wide RenderLog under the element's name. Tests then query
 * that log, typically by polling through WaitFor, and clear it between runs. The remaining helpers
 * look up the process's threads in /proc and pick loopback ports.
 */
#pragma once
// A small host for libvistelle.so: binds the exports with dlopen/dlsym as a
// host would, makes a two-program transport stream with ffmpeg, and offers a
// sink element ("vistelletestsink") that counts the buffers it is given by
// their format, so a test sees which program's video and audio got rendered.
#include "viewer/Vistelle.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace viewertest {

// The fixture stream: program 1 carries 320x240 video on PID 0x100, 48 kHz
// audio on 0x101 and 44.1 kHz audio on 0x102; program 2 carries 176x144
// video on 0x200 and 32 kHz audio on 0x201.
constexpr uint32_t Video1 = 0x100, Audio1 = 0x101, Audio1b = 0x102, Video2 = 0x200, Audio2 = 0x201;
// These strings must equal what ProbeRender builds from the caps, and so the sizes and sample
// rates in MakeFixtureStream's command.
constexpr const char* Picture1 = "320x240";
constexpr const char* Picture2 = "176x144";
constexpr const char* Sound1 = "48000";
constexpr const char* Sound2 = "32000";
constexpr const char* Sound1b = "44100";

struct TExports {
    void* Lib = nullptr;
    TVistelleDeInit deInit = nullptr;
    TVistelleInit init = nullptr;
    TVistelleInitMC initMC = nullptr;
    TVistelleCall pause = nullptr, run = nullptr, stop = nullptr;
    TVistelleSetValue setAudioPid = nullptr, setFullScreen = nullptr, setLocalAddress = nullptr,
                      setLocalPort = nullptr, setMulticastAddress = nullptr, setVideoPid = nullptr;
    TVistelleSetFile setFile = nullptr;
    TVistelleSetVideoPosition setVideoPosition = nullptr;

    // Returns true only when every export was found. The chain stops at the first missing name,
    // leaving the later pointers null while Lib stays set, so go by the result and not by Lib.
    bool Load()
    {
        // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
        // keeps the library's symbols out of later lookups.
        Lib = dlopen(VISTELLE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!Lib)
            return false;
        auto Get = [&](auto& Fn, const char* Name) {
            // Fn is a reference, so decltype yields a reference type that must be stripped before
            // it can serve as the pointer type to cast to.
            Fn = reinterpret_cast<std::remove_reference_t<decltype(Fn)>>(dlsym(Lib, Name));
            return Fn != nullptr;
        };
        return Get(deInit, "deInit") && Get(init, "init") && Get(initMC, "initMC") && Get(pause, "pause") &&
               Get(run, "run") && Get(stop, "stop") && Get(setAudioPid, "setAudioPid") &&
               Get(setFullScreen, "setFullScreen") && Get(setLocalAddress, "setLocalAddress") &&
               Get(setLocalPort, "setLocalPort") && Get(setMulticastAddress, "setMulticastAddress") &&
               Get(setVideoPid, "setVideoPid") && Get(setFile, "setFile") &&
               Get(setVideoPosition, "setVideoPosition");
    }
};

inline std::string MakeTempDir()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array. On failure
    // the result is an empty string; the caller removes the directory.
    char Template[] = "/tmp/vistelle-test-XXXXXX";
    const char* D = mkdtemp(Template);
    return D ? std::string(D) : std::string();
}

// Two programs, of Seconds, made by ffmpeg. Empty when ffmpeg is missing.
inline std::string MakeFixtureStream(const std::string& Dir, int Seconds = 2)
{
    // The length is part of the name, so streams of different lengths can share a directory; -y
    // overwrites one of the same length.
    std::string Path = Dir + "/two_programs_" + std::to_string(Seconds) + ".ts";
    // The five inputs become output streams 0 to 4 in order. Program 1 takes 0, 1 and 4, program 2
    // takes 2 and 3, and the decimal stream ids are the PIDs declared above: 256 is 0x100, 258 is
    // 0x102, 513 is 0x201. Path stands in single quotes, so Dir must not contain one.
    std::string Command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y "
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=880:sample_rate=32000 "
        "-f lavfi -i sine=frequency=660:sample_rate=44100 "
        "-t " + std::to_string(Seconds) + " -map 0:v -map 1:a -map 2:v -map 3:a -map 4:a -c:v mpeg2video -b:v 400k -c:a mp2 -b:a 64k "
        "-program program_num=1:st=0:st=1:st=4 -program program_num=2:st=2:st=3 "
        "-streamid 0:256 -streamid 1:257 -streamid 2:512 -streamid 3:513 -streamid 4:258 '" +
        Path + "' >/dev/null 2>&1";
    // Any failing ffmpeg run ends here too, not just a missing program.
    if (std::system(Command.c_str()) != 0)
        return {};
    return Path;
}

// A file that can't be opened gives an empty vector, just like an empty file.
inline std::vector<char> ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Buffers seen per sink name ("video", "audio") and format ("320x240",
// "48000").
class TRenderLog {
public:
    // Runs on the sinks' streaming threads while a test reads from its own, hence the lock in
    // every method. A buffer without a time (Pts -1) is counted but leaves the times alone.
    void Add(const std::string& Sink, const std::string& Format, int64_t Pts)
    {
        std::lock_guard<std::mutex> G(Lock);
        ++Counts[Sink][Format];
        if (Pts >= 0) {
            // The first buffer of a format sets both ends of its span; later ones move only the
            // second.
            auto [It, New] = Times[Sink].try_emplace(Format, Pts, Pts);
            // Compares with the previous buffer of the same sink and format, though steps are
            // summed per sink. Times 0, 40, 0, 40 give one step back and a span of 0 to 40, as the
            // end is the latest time and not the highest.
            if (!New && Pts < It->second.second)
                ++Backwards[Sink];
            It->second.second = Pts;
        }
    }
    // Presentation times (ns) of the first and the last buffer, -1 for none.
    std::pair<int64_t, int64_t> Span(const std::string& Sink, const std::string& Format)
    {
        std::lock_guard<std::mutex> G(Lock);
        auto It = Times[Sink].find(Format);
        return It == Times[Sink].end() ? std::pair<int64_t, int64_t>(-1, -1) : It->second;
    }
    // Buffers whose time went back (the stream started over).
    int StepsBack(const std::string& Sink)
    {
        std::lock_guard<std::mutex> G(Lock);
        return Backwards[Sink];
    }
    // Asking for an unseen format returns 0 but also creates its entry, which Dump then lists with
    // 0.
    int Count(const std::string& Sink, const std::string& Format)
    {
        std::lock_guard<std::mutex> G(Lock);
        return Counts[Sink][Format];
    }
    int Total(const std::string& Sink)
    {
        std::lock_guard<std::mutex> G(Lock);
        int N = 0;
        for (auto& [F, C] : Counts[Sink])
            N += C;
        return N;
    }
    // Buffers of any format but Format.
    int Others(const std::string& Sink, const std::string& Format)
    {
        std::lock_guard<std::mutex> G(Lock);
        int N = 0;
        // Buffers logged as "?" count as others too.
        for (auto& [F, C] : Counts[Sink])
            N += F == Format ? 0 : C;
        return N;
    }
    // Every count, for a failure message.
    std::string Dump()
    {
        std::lock_guard<std::mutex> G(Lock);
        std::string Text;
        for (auto& [Sink, Formats] : Counts)
            for (auto& [Format, N] : Formats)
                Text += Sink + " " + Format + ": " + std::to_string(N) + "; ";
        return Text;
    }
    // The times must go along with the counts, or the first buffer of a new run could be taken for
    // a step back from the old one.
    void Clear()
    {
        std::lock_guard<std::mutex> G(Lock);
        Counts.clear();
        Times.clear();
        Backwards.clear();
    }

private:
    std::mutex Lock;
    std::map<std::string, std::map<std::string, int>> Counts;
    std::map<std::string, std::map<std::string, std::pair<int64_t, int64_t>>> Times;
    std::map<std::string, int> Backwards;
};

// One log for the whole program, created at first use, since the render callback gets no pointer
// to a test's own object.
inline TRenderLog& RenderLog()
{
    static TRenderLog Log;
    return Log;
}

// Stands in as the sink's render function. The buffer still belongs to the base class, so it isn't
// unreferenced here, and the format stays "?" when the caps are absent or hold neither a picture
// size nor a rate.
inline GstFlowReturn ProbeRender(GstBaseSink* Sink, GstBuffer* Buffer)
{
    std::string Format = "?";
    if (GstCaps* Caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(Sink))) {
        // S points into Caps, so it may be used only until the unref below, which releases the
        // reference obtained with the caps.
        const GstStructure* S = gst_caps_get_structure(Caps, 0);
        int W = 0, H = 0, Rate = 0;
        if (gst_structure_get_int(S, "width", &W) && gst_structure_get_int(S, "height", &H))
            Format = std::to_string(W) + "x" + std::to_string(H);
        else if (gst_structure_get_int(S, "rate", &Rate))
            Format = std::to_string(Rate);
        gst_caps_unref(Caps);
    }
    int64_t Pts = GST_BUFFER_PTS_IS_VALID(Buffer) ? int64_t(GST_BUFFER_PTS(Buffer)) : -1;
    RenderLog().Add(GST_OBJECT_NAME(Sink), Format, Pts);
    return GST_FLOW_OK;
}

} // namespace viewertest

// GObject casts between parent and derived pointers, so the parent must remain the first member,
// here and in the class struct.
struct VtProbeSink {
    GstBaseSink Parent;
};
struct VtProbeSinkClass {
    GstBaseSinkClass ParentClass;
};

// This defines vt_probe_sink_get_type with external linkage, so only one source file of a program
// may include this header.
G_DEFINE_TYPE(VtProbeSink, vt_probe_sink, GST_TYPE_BASE_SINK)

static void vt_probe_sink_class_init(VtProbeSinkClass* Class)
{
    // GstBaseSink creates its pad from the template named "sink", so that name must stay. ANY caps
    // let both video and audio link to the same element.
    static GstStaticPadTemplate Template =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    GstElementClass* Element = GST_ELEMENT_CLASS(Class);
    gst_element_class_add_static_pad_template(Element, &Template);
    gst_element_class_set_static_metadata(Element, "Vistelle test sink", "Sink", "Counts buffers by format", "tests");
    GST_BASE_SINK_CLASS(Class)->render = viewertest::ProbeRender;
}

static void vt_probe_sink_init(VtProbeSink*) {}

namespace viewertest {

// Can be called from every test: call_once registers a single time, after gst_init, which must
// come first. GST_RANK_NONE keeps automatic plugging from choosing the element, so it is used only
// when named.
inline void RegisterProbeSink()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        gst_init(nullptr, nullptr);
        gst_element_register(nullptr, "vistelletestsink", GST_RANK_NONE, vt_probe_sink_get_type());
    });
}


// Polls Condition for up to Seconds.
inline bool WaitFor(const std::function<bool()>& Condition, double Seconds)
{
    auto End = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (std::chrono::steady_clock::now() < End) {
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check catches a condition that came true during the final sleep, and makes Seconds
    // = 0 test exactly once.
    return Condition();
}

// Linux lists each thread as a directory here; the dot test skips "." and "..". The calling thread
// is included, and 0 means the directory couldn't be opened.
inline int ThreadCount()
{
    int N = 0;
    if (DIR* D = opendir("/proc/self/task")) {
        while (dirent* E = readdir(D))
            if (E->d_name[0] != '.')
                ++N;
        closedir(D);
    }
    return N;
}

// The names of this process's threads, for a failure message.
inline std::string ThreadNames()
{
    std::string Names;
    if (DIR* D = opendir("/proc/self/task")) {
        while (dirent* E = readdir(D)) {
            if (E->d_name[0] == '.')
                continue;
            // A thread that ends before its file is opened yields an empty name. Linux cuts these
            // names to 15 characters.
            std::ifstream In(std::string("/proc/self/task/") + E->d_name + "/comm");
            std::string Name;
            std::getline(In, Name);
            Names += Name + " ";
        }
        closedir(D);
    }
    return Names;
}

// Idle workers of GLib's shared thread pool.
inline int GlibPoolThreads()
{
    int N = 0;
    if (DIR* D = opendir("/proc/self/task")) {
        while (dirent* E = readdir(D)) {
            if (E->d_name[0] == '.')
                continue;
            std::ifstream In(std::string("/proc/self/task/") + E->d_name + "/comm");
            std::string Name;
            std::getline(In, Name);
            // rfind from position 0 is a prefix test, so this counts threads by name alone,
            // whether idle or busy.
            N += Name.rfind("pool-", 0) == 0;
        }
        closedir(D);
    }
    return N;
}

// A UDP port on 127.0.0.1 that was free a moment ago.
inline uint16_t FreeUdpPort()
{
    int Fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which lets the system choose one; getsockname then reads it back.
    bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    socklen_t L = sizeof A;
    getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &L);
    // Closing frees the port for the caller, but another process may take it first. The result is
    // in host byte order, and 0 if nothing was bound.
    close(Fd);
    return ntohs(A.sin_port);
}

// In network byte order, unlike the port from FreeUdpPort.
inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

} // namespace viewertest

