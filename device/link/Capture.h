#pragma once
// Sample capture: the receiver library binding and the two capture workers.
//
// A capture takes one transport-stream sample into SampleStream on a worker
// thread, by one of three roads:
//  - GetSathread, ControllerType 0: straight from the network input (unicast
//    on InputPort, or the multicast group InputGroupIp on InputPort);
//  - GetSathread, ControllerType 1: the IP remultiplexer is told to forward
//    the input (capture-start frame), its capture frames arrive on TsPort, and
//    it is told to stop (capture-stop frame);
//  - GetSa2thread: the ASI remultiplexer routes the ASI input named in bits
//    16..19 of RequestState to its TS sender ("SetOut1", "SetOut2") and streams
//    it to TsPort ("Send TS toMe" ... "DoNotSend TS").
// The datagrams pass through Undrosa, bound by BindReceiverLibrary into the
// procedure variables of the main-window state.
//
// Threads: the starter runs on the main thread, takes the capture parameters
// by value and moves SampleStream's buffer into the worker, so nothing on the
// main thread can resize it under the receive loop. When the worker ends it
// posts its completion to the main thread, which moves the buffer back (its
// position = the bytes captured), writes AnswerStatus, TickCount,
// ReceiveLength and any accepted device answer into QZnet and then runs
// OnComplete (the window switches AnswerTimer on there).
//
// AnswerStatus after a capture: the size of the last datagram when the target
// was reached; 1316 when bytes came and the stream fell silent or the time
// limit passed; 0 for nothing captured; -1 start command not sent (data or a
// later answer replace it); -2 the ASI remultiplexer did not answer
// "Send TS toMe"; -3 the receive loop failed; -4 the stop command was not
// sent; -13 the receive loop of a direct multicast capture failed. A device
// answer accepted during a capture's command windows is stored in
// AnswerStream and its size replaces a positive or zero status, never -3, -4
// or -13: a failed capture is never reported as a good one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---- receiver binding --------------------------------------------------------

#include "receiver/Undrosa.h"

// The receiver library binding, made by the settings loader and read by the
// capture workers (bound before any capture can start).
extern void* ReceiverLibHandle;
extern TStartReceive StartReceiveProc;
extern TStartReceiveMC StartReceiveMCProc;
extern TReceive ReceiveProc;
extern TStopReceive StopReceiveProc;

// Bits of ReceiverErrors, one per failed binding step.
enum : int32_t {
    ReceiverLoadFailed = 2,
    ReceiverNoStartReceive = 256,
    ReceiverNoStopReceive = 512,
    ReceiverNoReceive = 1024,
    ReceiverNoStartReceiveMC = 2048,
};

// The absolute file name of libundrosa.so beside the running executable.
std::string ReceiverLibraryPath();
// Loads the library by absolute file name (a second load of the same file
// gives the same module; it stays loaded until the program ends) and looks up
// startReceive, stopReceive, receive and startReceiveMC into StartReceiveProc,
// StopReceiveProc, ReceiveProc and StartReceiveMCProc. Returns the sum of the
// bits of the steps that failed (0: all bound); an entry point that was not
// found leaves its variable null.
int32_t BindReceiverLibrary(const std::string& FileName);
int32_t BindReceiverLibrary(); // beside the executable

// ---- frames --------------------------------------------------------------------

// A dotted address as the receiver takes it: first octet in the lowest byte.
uint32_t GroupAddressValue(const std::string& Dotted);
// 89 bytes: forwards one input of the IP remultiplexer to this computer.
std::string CaptureStartFrame(bool Multicast, int32_t InputPort, const std::string& InputGroupIp,
                              const std::string& DeviceIp, int32_t TsPort);
// 34 bytes: ends the forwarding.
std::string CaptureStopFrame();
// The ASI input mask byte: 1 shifted left by (input - 1), input = bits 16..19
// of RequestState (inputs 1..8 give 0x01..0x80; any other input gives 0).
uint8_t AsiInputMask(int32_t RequestState);
// The ASI remultiplexer's marker frames of a capture.
std::string SetOut1Frame(uint8_t Mask);       // 18 bytes
std::string SetOut2Frame(uint8_t Mask);       // 18 bytes
std::string SendTsToMeFrame(int32_t TsPort);  // 25 bytes
std::string DoNotSendTsFrame(int32_t TsPort); // 25 bytes

// ---- timing ----------------------------------------------------------------------

// The waits of a capture (defaults: the devices' nominal timing; tests shorten
// them). The device-link local port is the link timing's.
struct TCaptureTiming {
    int32_t ReceiveWaitMs = 1000;       // one receive call: silence that ends the loop
    int32_t StartAnswerWaitMs = 1000;   // after the IP remultiplexer's capture-start frame
    int32_t StopAnswerWaitMs = 500;     // after its capture-stop frame
    int32_t AsiStopAnswerWaitMs = 300;  // after "DoNotSend TS"
    int32_t DirectPauseMs = 500;        // after a direct capture
    int32_t MarkerPauseMs = 50;         // between the ASI marker frames
};
extern TCaptureTiming CaptureTiming;

// The receive-loop constants of the receiver calls.
constexpr uint32_t CaptureSlotSize = 2000;
constexpr uint32_t CaptureSlotCount = 1000;
constexpr int32_t CaptureIdleStatus = 1316; // bytes came, then silence or the time limit

// ---- the capture -------------------------------------------------------------------

class TSampleCapture {
public:
    TSampleCapture() = default;
    ~TSampleCapture();
    TSampleCapture(const TSampleCapture&) = delete;
    TSampleCapture& operator=(const TSampleCapture&) = delete;

    // Runs a function on the main thread later (the window posts a queued
    // call). Must be set before a capture starts.
    std::function<void(std::function<void()>)> PostToMainThread;
    // Runs on the main thread after the results were written to QZnet.
    std::function<void()> OnComplete;
    // True while another exchange holds the device link; a start is refused then.
    std::function<bool()> LinkBusy;
    // The device-link socket's local port for the device roads.
    int32_t LocalPort = 56941;

    // TickCount := 0; starts GetSathread for the current IP input
    // (ControllerType, InputMulticast, InputGroupIp, InputPort, SampleTarget,
    // SampleTimeLimit, DeviceIp, CommandPort, TsPort). False when refused: a
    // capture or exchange is outstanding, the link is shut down, or no
    // PostToMainThread is set.
    bool StartGetSample();
    // TickCount := 0; SampleStream's position := 0; AnswerStatus := 0; starts
    // GetSa2thread for the ASI input in bits 16..19 of RequestState.
    bool StartGetSample2();

    // True from a start until its completion ran on the main thread.
    bool Busy() const { return busy_; }
    // True from a completion handed to OnComplete until the consumer of the
    // result (the answer dispatcher) took it with ReleaseResult: the device
    // link stays refused meanwhile, so no exchange overwrites the sample's
    // request state or answer before the sample was handled.
    bool ResultPending() const { return resultPending_; }
    void ReleaseResult() { resultPending_ = false; }
    // "GetSathread" or "GetSa2thread": the last worker started.
    const char* LastWorker() const { return lastWorker_; }

    // Wakes every wait and joins the worker; a completion still to come is
    // dropped. Later starts are refused until Reopen.
    void Shutdown();
    // Opens a shut capture link again (a new main window): later starts are
    // accepted. Nothing happens while the link is open.
    void Reopen();

private:
    enum class TRoad { Direct, IpRemultiplexer, Asi, None };
    struct TOrder {
        TRoad Road = TRoad::None;
        bool Multicast = false;
        uint32_t GroupValue = 0;    // receiver order
        uint32_t DeviceAddress = 0; // host order
        uint16_t CommandPort = 0;
        uint16_t TsPort = 0;
        uint16_t InputPort = 0;
        int64_t Target = 0;
        uint32_t TimeLimitMs = 0;
        uint8_t AsiMask = 0;
        int32_t LocalPort = 0;
        std::string StartFrame, StopFrame, SetOut1, SetOut2, SendTs, DoNotSend;
        TCaptureTiming Timing;
        void* StartReceive = nullptr;
        void* StartReceiveMC = nullptr;
        void* Receive = nullptr;
        void* StopReceive = nullptr;
    };
    struct TResult {
        int32_t Status = 0;
        bool Failed = false; // -3, -4 or -13: kept whatever answers come later
        int32_t ReceiveLength = 0;
        int32_t Ticks = 0;
        int64_t Bytes = 0;
        std::vector<std::vector<uint8_t>> Answers; // accepted, in order of arrival
    };

    bool Start(TOrder order, const char* worker);
    void Run(TOrder order);      // worker thread
    void Complete();             // main thread
    // The receive loop on port; false when it failed.
    bool ReceiveLoop(const TOrder& o, uint16_t port, bool multicast);
    // Socket1 of the worker: open, send, and keep taking device answers.
    bool Activate(int32_t localPort);
    void Deactivate();
    bool Send(const std::string& frame, const TOrder& o);
    // Takes the device's answers for up to ms; with untilAnswer the wait ends
    // at the first answer taken.
    void TakeAnswers(const TOrder& o, int32_t ms, bool untilAnswer);
    void Pause(int32_t ms);

    std::thread worker_;
    std::atomic<bool> shuttingDown_ {false};
    bool busy_ = false;
    bool resultPending_ = false;
    const char* lastWorker_ = "";
    uint64_t generation_ = 0;
    // Worker-owned while a capture runs.
    std::vector<uint8_t> buffer_;
    TResult result_;
    int socket_ = -1;
    int wake_ = -1; // eventfd: shut down
};

// The program's one capture link.
extern TSampleCapture SampleCapture;
// True while a capture is outstanding or its result waits for the dispatcher
// (the device link refuses exchanges then).
bool CaptureOutstanding();
