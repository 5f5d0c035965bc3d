/*
 * Takes one stream sample on a worker thread and brings the result back to the main thread. A
 * starter packs the parameters and ready-made command frames into an order, and Start moves the
 * sample buffer over and launches Run, which sends commands, runs ReceiveLoop and collects answers
 * according to the order's road. The worker writes into buffer_ and result_ without a lock:
 * ownership passes to it when the thread starts and returns when Complete or Shutdown has joined
 * it. Complete, posted to the main thread, is where the results reach QZnet. The receiver entry
 * points must be bound before a start, because Start copies them into the order.
 */
#include "device/link/Capture.h"
#include "device/link/LinkSocket.h"

#include "common/StreamHelpers.h"
#include "device/link/Frames.h"
#include "receiver/Undrosa.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

void* ReceiverLibHandle = nullptr;
TStartReceive StartReceiveProc = nullptr;
TStartReceiveMC StartReceiveMCProc = nullptr;
TReceive ReceiveProc = nullptr;
TStopReceive StopReceiveProc = nullptr;

TCaptureTiming CaptureTiming;

TSampleCapture SampleCapture;

// Complete clears busy_ and sets resultPending_ before it calls OnComplete, all on the main
// thread, so callers there see no gap between the two conditions.
bool CaptureOutstanding()
{
    return SampleCapture.Busy() || SampleCapture.ResultPending();
}

// ---- receiver binding ------------------------------------------------------------

std::string ReceiverLibraryPath()
{
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminating zero, so the path is built from the returned length. On failure
    // the bare library name is returned, which BindReceiverLibrary then rejects because it does
    // not begin with a slash.
    if (n <= 0)
        return UNDROSA_LIBRARY_NAME;
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // For an executable /opt/app/bin/prog the directory part is /opt/app/bin, and the library name
    // is appended after a slash.
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + UNDROSA_LIBRARY_NAME;
}

int32_t BindReceiverLibrary(const std::string& FileName)
{
    int32_t errors = 0;
    // A relative name would go through the library search path: take only
    // the file that was asked for.
    void* h = FileName.empty() || FileName[0] != '/' ? nullptr : dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // Clearing the pointers makes a later capture fail in ReceiveLoop instead of calling
        // through old entry points. A module loaded earlier stays loaded, and its handle is kept.
        StartReceiveProc = nullptr;
        StopReceiveProc = nullptr;
        ReceiveProc = nullptr;
        StartReceiveMCProc = nullptr;
        // The sum is 2 + 256 + 512 + 1024 + 2048 = 3842: without the module every lookup counts as
        // failed too.
        return ReceiverLoadFailed + ReceiverNoStartReceive + ReceiverNoStopReceive + ReceiverNoReceive +
               ReceiverNoStartReceiveMC;
    }
    // Every load of the same file gives the same module; one reference is kept
    // for the program's lifetime.
    if (ReceiverLibHandle == h)
        dlclose(h);
    else
        ReceiverLibHandle = h;
    StartReceiveProc = reinterpret_cast<TStartReceive>(dlsym(h, "startReceive"));
    if (!StartReceiveProc)
        errors += ReceiverNoStartReceive;
    StopReceiveProc = reinterpret_cast<TStopReceive>(dlsym(h, "stopReceive"));
    if (!StopReceiveProc)
        errors += ReceiverNoStopReceive;
    ReceiveProc = reinterpret_cast<TReceive>(dlsym(h, "receive"));
    if (!ReceiveProc)
        errors += ReceiverNoReceive;
    StartReceiveMCProc = reinterpret_cast<TStartReceiveMC>(dlsym(h, "startReceiveMC"));
    if (!StartReceiveMCProc)
        errors += ReceiverNoStartReceiveMC;
    return errors;
}

int32_t BindReceiverLibrary()
{
    return BindReceiverLibrary(ReceiverLibraryPath());
}

// ---- frames ---------------------------------------------------------------------

namespace {
uint32_t DottedValue(const std::string& dotted) // first octet in the top byte
{
    // Starts at 0, so a parse that writes nothing yields address 0, which Send refuses as a
    // destination.
    uint32_t a = 0;
    AnsiString prefix;
    ParseIpAddress(dotted, a, prefix);
    return a;
}

// Builds the string byte by byte, so zero bytes inside a frame are kept; a plain string literal
// would end at the first one.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}
} // namespace

uint32_t GroupAddressValue(const std::string& Dotted)
{
    uint32_t a = DottedValue(Dotted);
    return ((a >> 24) & 0xFF) | ((a >> 8) & 0xFF00) | ((a << 8) & 0xFF0000) | ((a << 24) & 0xFF000000u);
}

std::string CaptureStartFrame(bool Multicast, int32_t InputPort, const std::string& InputGroupIp,
                              const std::string& DeviceIp, int32_t TsPort)
{
    // The four blocks carry 5, 20, 29 and 1 payload bytes. Fields have fixed places, so the zero
    // padding and the order of the appends are part of the format.
    std::string f = StartCommandFrame();
    std::string b40 = Bytes({0x00});
    AppendBe32(b40, 25000000);
    AppendBlock(f, 0x40, b40);
    // Multicast and unicast differ in this byte alone; the group address below is written in both
    // cases.
    std::string b42 = Bytes({0x00, Multicast ? 0x61 : 0x21});
    AppendBe16(b42, static_cast<uint32_t>(InputPort) & 0xFFFF);
    // The padding puts the group address at offset 16 of the block: 2 leading bytes, 2 port bytes
    // and 12 zeros.
    b42.append(12, '\0');
    AppendBe32(b42, DottedValue(InputGroupIp));
    AppendBlock(f, 0x42, b42);
    std::string b30 = Bytes({0x00, 0x02, 0xE2});
    // With 3 leading bytes and 20 zeros, the device address starts at offset 23 and the port at
    // offset 27.
    b30.append(20, '\0');
    AppendBe32(b30, DottedValue(DeviceIp));
    AppendBe16(b30, static_cast<uint32_t>(TsPort) & 0xFFFF);
    AppendBlock(f, 0x30, b30);
    AppendBlock(f, 0x03, Bytes({0x00}));
    return f;
}

std::string CaptureStopFrame()
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0x31, Bytes({0x00}));
    AppendBlock(f, 0x41, Bytes({0x00}));
    AppendBlock(f, 0x03, Bytes({0x00}));
    return f;
}

uint8_t AsiInputMask(int32_t RequestState)
{
    // The cast to unsigned keeps the shift free of sign bits. RequestState 0x00030000 gives input
    // 3 and so the mask 0x04.
    const int input = (static_cast<uint32_t>(RequestState) >> 16) & 0x0F;
    return input >= 1 && input <= 8 ? static_cast<uint8_t>(1u << (input - 1)) : 0;
}

std::string SetOut1Frame(uint8_t Mask)
{
    return MarkerFrame(0x11, 0x01, Bytes({Mask, 0xFF, 0xFF}) + "SetOut1");
}

std::string SetOut2Frame(uint8_t Mask)
{
    return MarkerFrame(0x11, 0x02, Bytes({Mask, 0x00, 0x00}) + "SetOut2");
}

std::string SendTsToMeFrame(int32_t TsPort)
{
    // The leading zero byte is added as its own one-character string, because inside the literal
    // it would end the text. The tail is 1 + 12 + 2 + 2 = 17 bytes long.
    std::string tail = std::string(1, '\0') + "Send TS toMe";
    AppendBe16(tail, static_cast<uint32_t>(TsPort) & 0xFFFF);
    return MarkerFrame(0x02, 0x00, tail + Bytes({0x00, 0x00}));
}

std::string DoNotSendTsFrame(int32_t TsPort)
{
    std::string tail = std::string(1, '\0') + "DoNotSend TS";
    AppendBe16(tail, static_cast<uint32_t>(TsPort) & 0xFFFF);
    return MarkerFrame(0x01, 0x00, tail + Bytes({0x00, 0x00}));
}

// ---- starters (main thread) ----------------------------------------------------------

TSampleCapture::~TSampleCapture()
{
    // The worker must be joined before wake_ is closed, since it may still be polling that
    // descriptor.
    Shutdown();
    if (wake_ >= 0)
        ::close(wake_);
}

void TSampleCapture::Shutdown()
{
    // The flag is set before the wake is written, so a wait that the wake ends finds it set and
    // returns. The wake count is not read here, which keeps the descriptor readable and ends later
    // waits at once as well.
    shuttingDown_ = true;
    if (wake_ >= 0) {
        uint64_t one = 1;
        ssize_t w = ::write(wake_, &one, sizeof one);
        (void)w;
    }
    // The wake does not reach a worker inside the receiver library's receive call; there the join
    // lasts until that call returns and the loop checks the flag.
    if (worker_.joinable())
        worker_.join();
    // A completion already queued on the main thread finds busy_ false and does nothing.
    busy_ = false;
    resultPending_ = false;
}

void TSampleCapture::Reopen()
{
    if (!shuttingDown_)
        return;
    if (worker_.joinable())
        worker_.join();
    // An unread wake would end every Pause of the next capture immediately and make TakeAnswers
    // spin until its deadline.
    if (wake_ >= 0) {
        uint64_t count = 0;
        ssize_t r = ::read(wake_, &count, sizeof count); // clears the shut-down wake
        (void)r;
    }
    busy_ = false;
    resultPending_ = false;
    ++generation_; // a completion posted before the shut-down stays dropped
    shuttingDown_ = false;
}

bool TSampleCapture::StartGetSample()
{
    TQZnet& q = QZnet;
    TOrder o;
    // The road starts as None. A controller type other than 0 or 1 therefore still starts a
    // worker, which captures nothing and completes with status 0 and no bytes.
    if (ControllerType == 0) {
        o.Road = TRoad::Direct;
        o.Multicast = q.InputMulticast;
        if (o.Multicast) {
            q.InputGroupAddr = GroupAddressValue(q.InputGroupIp);
            o.GroupValue = q.InputGroupAddr;
        }
    } else if (ControllerType == 1) {
        o.Road = TRoad::IpRemultiplexer;
        o.StartFrame = CaptureStartFrame(q.InputMulticast, q.InputPort, q.InputGroupIp, q.DeviceIp, q.TsPort);
        o.StopFrame = CaptureStopFrame();
    }
    if (!Start(std::move(o), "GetSathread"))
        return false;
    return true;
}

bool TSampleCapture::StartGetSample2()
{
    TQZnet& q = QZnet;
    TOrder o;
    o.Road = TRoad::Asi;
    // The mask is worked out once from the request state at the start and goes into both SetOut
    // frames, so a later state change cannot make them disagree.
    o.AsiMask = AsiInputMask(q.RequestState);
    o.SetOut1 = SetOut1Frame(o.AsiMask);
    o.SetOut2 = SetOut2Frame(o.AsiMask);
    o.SendTs = SendTsToMeFrame(q.TsPort);
    o.DoNotSend = DoNotSendTsFrame(q.TsPort);
    return Start(std::move(o), "GetSa2thread");
}

bool TSampleCapture::Start(TOrder o, const char* worker)
{
    // All refusals on this line come before QZnet or the sample buffer is touched, so a refused
    // start leaves the previous sample in place.
    if (busy_ || shuttingDown_ || !PostToMainThread || (LinkBusy && LinkBusy()))
        return false;
    // Assigning a new thread over one that is still joinable would terminate the program.
    if (worker_.joinable())
        worker_.join(); // finished: its completion has run
    if (wake_ < 0) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return false;
    }
    // Everything the worker needs from QZnet is copied here, so the main thread may change those
    // settings during the capture. Ports are cut to their low 16 bits.
    TQZnet& q = QZnet;
    o.DeviceAddress = DottedValue(q.DeviceIp);
    o.CommandPort = static_cast<uint16_t>(q.CommandPort & 0xFFFF);
    o.TsPort = static_cast<uint16_t>(q.TsPort & 0xFFFF);
    o.InputPort = static_cast<uint16_t>(q.InputPort & 0xFFFF);
    o.Target = q.SampleTarget;
    o.TimeLimitMs = static_cast<uint32_t>(q.SampleTimeLimit);
    o.LocalPort = LocalPort;
    o.Timing = CaptureTiming;
    // The worker uses these copies throughout, even if the library is bound again meanwhile. They
    // stay valid because a bound module is not unloaded.
    o.StartReceive = reinterpret_cast<void*>(StartReceiveProc);
    o.StartReceiveMC = reinterpret_cast<void*>(StartReceiveMCProc);
    o.Receive = reinterpret_cast<void*>(ReceiveProc);
    o.StopReceive = reinterpret_cast<void*>(StopReceiveProc);

    q.TickCount = 0;
    q.AnswerStatus = 0;
    // The worker owns the sample buffer until its completion gives it back.
    buffer_.clear();
    // The swap hands over the stream's old bytes together with their memory, so a new sample
    // overwrites them from the front and the buffer grows only when needed.
    buffer_.swap(q.SampleStream.Bytes());
    q.SampleStream.SetPosition(0);
    result_ = TResult {};
    busy_ = true;
    lastWorker_ = worker;
    // The number identifies this start. A queued completion from an earlier start no longer
    // matches it and cannot finish the new capture early.
    const uint64_t generation = ++generation_;
    worker_ = std::thread([this, o = std::move(o), generation]() mutable {
        Run(std::move(o));
        if (shuttingDown_)
            return;
        PostToMainThread([this, generation] {
            if (generation == generation_ && busy_)
                Complete();
        });
    });
    return true;
}

void TSampleCapture::Complete()
{
    // The join also makes the worker's writes to result_ and buffer_ visible here, so it has to
    // come before they are read.
    if (worker_.joinable())
        worker_.join(); // it posted this call as its last action
    TQZnet& q = QZnet;
    q.SampleStream.Bytes().swap(buffer_);
    buffer_.clear();
    // The buffer may be longer than this sample and still hold older bytes behind it, so the
    // position, not the size, tells how much was captured.
    q.SampleStream.SetPosition(result_.Bytes);
    for (const auto& a : result_.Answers) {
        // Each answer is written from position 0, so the last one accepted ends up at the start of
        // the stream.
        q.AnswerStream.SetPosition(0);
        q.AnswerStream.Write(a.data(), static_cast<int64_t>(a.size()));
    }
    q.AnswerStatus = result_.Status;
    q.TickCount = result_.Ticks;
    q.ReceiveLength = result_.ReceiveLength;
    // Cleared before OnComplete, so a start made from inside that callback is not refused as busy.
    busy_ = false;
    if (OnComplete) {
        // Set before the call, so a handler that releases the result at once is not overruled
        // afterwards. Without a handler nobody would release it, so it stays false.
        resultPending_ = true;
        OnComplete();
    }
}

// ---- worker ------------------------------------------------------------------------

void TSampleCapture::Run(TOrder o)
{
    TResult& r = result_;
    switch (o.Road) {
    case TRoad::Direct:
        if (!ReceiveLoop(o, o.InputPort, o.Multicast)) {
            r.Status = o.Multicast ? asMulticastCaptureFailed : asCaptureFailed;
            r.Failed = true;
        }
        Pause(o.Timing.DirectPauseMs);
        break;

    case TRoad::IpRemultiplexer:
        // The receive loop runs even when the start frame could not be sent. If datagrams arrive
        // anyway, their status replaces this one; if none do, it stays.
        if (!Send(o.StartFrame, o)) {
            r.Status = asNotSent;
        } else {
            TakeAnswers(o, o.Timing.StartAnswerWaitMs, true);
        }
        Deactivate();
        if (!ReceiveLoop(o, o.TsPort, false)) {
            r.Status = asCaptureFailed;
            r.Failed = true;
        }
        // The stop frame is sent even after a failed receive loop, as the device may already be
        // forwarding. If this send fails too, its status replaces that of the loop.
        if (!Send(o.StopFrame, o)) {
            r.Status = asCaptureStopNotSent;
            r.Failed = true;
        } else {
            TakeAnswers(o, o.Timing.StopAnswerWaitMs, true);
        }
        Deactivate();
        break;

    case TRoad::Asi: {
        // The three commands form a chain: each is sent only if the one before it went out, with a
        // pause between them.
        bool sent = Send(o.SetOut1, o);
        Deactivate();
        if (sent) {
            Pause(o.Timing.MarkerPauseMs);
            sent = Send(o.SetOut2, o);
            Deactivate();
        }
        if (sent) {
            Pause(o.Timing.MarkerPauseMs);
            sent = Send(o.SendTs, o);
            // This wait runs its full time and does not end at the first answer, so the last
            // accepted answer sets the status.
            if (sent)
                TakeAnswers(o, o.Timing.MarkerPauseMs, false);
        }
        if (!sent)
            r.Status = asNotSent;
        Deactivate();
        // Only an accepted answer can have made the status positive here. An unsent command also
        // lands in this branch, and its status is replaced.
        if (r.Status <= 0) {
            r.Status = asAsiNoSendTs; // no capture, no stop frame
            break;
        }
        if (!ReceiveLoop(o, o.TsPort, false)) {
            r.Status = asCaptureFailed;
            r.Failed = true;
        }
        Pause(o.Timing.MarkerPauseMs);
        if (!Send(o.DoNotSend, o)) {
            r.Status = asCaptureStopNotSent;
            r.Failed = true;
        } else {
            TakeAnswers(o, o.Timing.AsiStopAnswerWaitMs, true);
        }
        Deactivate();
        break;
    }

    case TRoad::None:
        break; // no capture for this controller type
    }
}

bool TSampleCapture::ReceiveLoop(const TOrder& o, uint16_t port, bool multicast)
{
    auto startReceive = reinterpret_cast<TStartReceive>(o.StartReceive);
    auto startReceiveMC = reinterpret_cast<TStartReceiveMC>(o.StartReceiveMC);
    auto receive = reinterpret_cast<TReceive>(o.Receive);
    auto stopReceive = reinterpret_cast<TStopReceive>(o.StopReceive);
    if (!receive || !stopReceive || (multicast ? !startReceiveMC : !startReceive))
        return false; // the library or an entry point was not bound
    if (shuttingDown_)
        return false;

    const int32_t started = multicast ? startReceiveMC(0, port, CaptureSlotSize, CaptureSlotCount, o.TimeLimitMs,
                                                       o.GroupValue)
                                      : startReceive(0, port, CaptureSlotSize, CaptureSlotCount, o.TimeLimitMs);
    // Returning here skips stopReceive, which would otherwise stop the receiver that is already
    // running.
    if (started == 1)
        return false; // a receiver of someone else runs: leave it alone
    const auto t0 = std::chrono::steady_clock::now();
    TResult& r = result_;
    int64_t& pos = r.Bytes;
    pos = 0;
    uint8_t datagram[CaptureSlotSize];
    int32_t n = 0;
    if (started == 0) {
        // The loop ends at the target, at a receive call that brings nothing, or at shut-down.
        // Whole datagrams are kept, so a target of 3000 with 1316-byte datagrams stops at 3948
        // bytes.
        do {
            n = receive(datagram, CaptureSlotSize, static_cast<uint32_t>(o.Timing.ReceiveWaitMs));
            r.ReceiveLength = n;
            if (n > 0) {
                const size_t len = static_cast<size_t>(n);
                if (static_cast<size_t>(pos) + len > buffer_.size())
                    buffer_.resize(static_cast<size_t>(pos) + len);
                std::memcpy(buffer_.data() + pos, datagram, len);
                pos += n;
            }
        } while (pos < o.Target && n > 0 && !shuttingDown_);
    }
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    // Ticks count 10 ms each, rounded down: 1234 ms gives 123.
    r.Ticks = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10);
    stopReceive();
    if (started != 0)
        return false; // the receiver did not start (port taken, group not joined)
    // With no bytes the status is left alone, so an unsent start command or an answer size from
    // before the loop survives. Otherwise the last receive result decides: a positive length means
    // the target was reached, while zero or less leaves the idle status.
    if (pos > 0) {
        r.Status = CaptureIdleStatus;
        if (r.ReceiveLength > 0)
            r.Status = r.ReceiveLength;
    }
    return true;
}

// ---- Socket1 of the capture ------------------------------------------------------------

bool TSampleCapture::Activate(int32_t localPort)
{
    // Closes the socket of the previous command first, so at most one is open and the local port
    // can be bound again.
    Deactivate();
    int fd = OpenLinkSocket(localPort);
    if (fd < 0)
        return false;
    socket_ = fd;
    return true;
}

void TSampleCapture::Deactivate()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

bool TSampleCapture::Send(const std::string& frame, const TOrder& o)
{
    // A command to no address would go to this computer: count it as unsent.
    if (shuttingDown_ || o.DeviceAddress == 0 || o.CommandPort == 0 || !Activate(o.LocalPort))
        return false;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(o.DeviceAddress);
    to.sin_port = htons(o.CommandPort);
    // On success the socket stays open, because TakeAnswers reads the replies from it; the caller
    // closes it with Deactivate. A partly sent frame counts as not sent.
    ssize_t n = ::sendto(socket_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == static_cast<ssize_t>(frame.size());
}

void TSampleCapture::TakeAnswers(const TOrder& o, int32_t ms, bool untilAnswer)
{
    if (socket_ < 0)
        return;
    // The deadline is fixed once, so rejected datagrams cannot prolong the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    // Larger than the biggest UDP payload, so an answer is not cut off.
    std::vector<uint8_t> buf(65536);
    TResult& r = result_;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // The remainder is rounded down to whole milliseconds, so less than 1 ms left already ends
        // the wait.
        if (left <= 0 || shuttingDown_)
            return;
        pollfd p[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int pr = ::poll(p, 2, static_cast<int>(left));
        if (pr < 0 && errno != EINTR)
            return;
        if (pr <= 0 || p[1].revents)
            continue; // time-out (checked above), EINTR, or shut down
        sockaddr_in from {};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(socket_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            continue; // ECONNREFUSED from the send, EINTR
        // An answer is taken only from the device the command went to.
        if (ntohl(from.sin_addr.s_addr) != o.DeviceAddress)
            continue;
        // The current status is an input to the test, so what earlier steps left there can affect
        // whether an answer is accepted.
        if (!AcceptsAnswer(buf.data(), static_cast<size_t>(n), r.Status))
            continue;
        r.Answers.emplace_back(buf.begin(), buf.begin() + n);
        // After a failure the answer is still stored for AnswerStream, but the failure status
        // stays.
        if (!r.Failed)
            r.Status = static_cast<int32_t>(n);
        if (untilAnswer)
            return;
    }
}

void TSampleCapture::Pause(int32_t ms)
{
    if (ms <= 0 || shuttingDown_)
        return;
    // Polling the wake descriptor instead of sleeping lets Shutdown end the pause early.
    pollfd p {wake_, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || shuttingDown_)
            return;
        // Zero is a time-out and a negative result an interrupted or failed poll; both go back to
        // the deadline check, so a signal does not shorten the pause.
        if (::poll(&p, 1, static_cast<int>(left)) > 0)
            return;
    }
}
