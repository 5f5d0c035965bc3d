/*
 * Runs exchanges with a device over UDP, one at a time. A Start call on the main thread fills an
 * order and launches a worker, which opens the socket, sends, and waits on QZnet.AnswerEvent.
 * Meanwhile a listener thread hands datagrams to the main thread, where the accepted ones go into
 * QZnet.AnswerStream. The worker then posts Complete, which switches on the timer that passes the
 * result on. The flags accepting_ and shuttingDown_ and the counter handingOver_ link the threads,
 * and busy_ bars a new start until ReleaseLink.
 */
#include "device/link/forms/FormRd.h"
#include "device/link/LinkSocket.h"

#include "analysis/ReportStore.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "common/Text.h"
#include "construction/TableReport.h"
#include "device/link/Capture.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "state/forms/Frame.h"
#include "state/QZnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

TFormRd* FormRd = nullptr;

namespace {
// More than a UDP datagram can carry, so none is cut off on receipt.
constexpr size_t MaxDatagram = 65536;
// The longest a waiting thread goes without looking at the flags that may end its wait.
constexpr auto HandOverSlice = std::chrono::milliseconds(50);
} // namespace

TFormRd::TFormRd(QObject* parent) : QObject(parent)
{
    setObjectName("FormRd");
    FormCreate();
    // An exchange ends by switching on the window's AnswerTimer; a fast
    // read-back exchange hands over to its ReadTimer.
    if (TFrame* frame = MainFrame()) {
        AnswerTimer = frame->AnswerTimer;
        ReadTimer = frame->ReadTimer;
    }
}

TFormRd::~TFormRd()
{
    FormClose();
}

void TFormRd::FormCreate()
{
    TQZnet& q = QZnet;
    // The streams come first, because the calls below write their starting contents.
    CreateQZnetStreams(q);
    InitSourceReport(q.SourceReportStream, 0);
    for (int n = 1; n <= 4; ++n)
        InitOutputTSReport(q.OutputTsStream[n], n, "Output - " + std::to_string(n));
    for (int n = 1; n <= 4; ++n)
        InitTableReport(q.TableReportStream[n], n);
    ZeroStream(q.ConnectionListStream);
    for (int n = 1; n <= 4; ++n)
        ZeroStream(q.PidFilterStream[n]);
    ZeroStream(q.AsiPidFilterStream);
    q.AnswerEvent.ResetEvent();
    char cwd[4096];
    q.ProgramDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    q.SettingsFile = JoinPath(q.ProgramDir, "\\Settings\\DO7602d.ini");
    q.RequestState = rsIdle;
    q.AnalyzerPending = false;
    LinkGate.Reset();
}

void TFormRd::FormClose()
{
    // The flag must be set before the event, so that the woken worker sees it and leaves without
    // posting Complete. The join blocks the main thread, so a datagram handed over now is not
    // read; the listener notices the flag within about 50 ms and gives up, which lets the worker
    // finish.
    shuttingDown_ = true;
    QZnet.AnswerEvent.SetEvent(); // wakes a waiting worker
    if (worker_.joinable())
        worker_.join();
    busy_ = false;
    LinkGate.Reset(); // whoever held the link: it has ended
}

bool TFormRd::StartQuery(const std::string& Host, TLinkHolder By) { return Start(TExchange::Query, Host, By); }
bool TFormRd::StartQuery2(const std::string& Host, TLinkHolder By) { return Start(TExchange::Query2, Host, By); }
bool TFormRd::StartReset(const std::string& Host, TLinkHolder By) { return Start(TExchange::Reset, Host, By); }
bool TFormRd::StartLoad(const std::string& Host, TLinkHolder By) { return Start(TExchange::Load, Host, By); }
bool TFormRd::StartSendTo(const std::string& Host, TLinkHolder By) { return Start(TExchange::SendTo, Host, By); }
bool TFormRd::StartFastSendTo(const std::string& Host, TLinkHolder By)
{
    return Start(TExchange::FastSendTo, Host, By);
}

void TFormRd::ReleaseLink()
{
    // Makes a second call harmless: LinkGate is told of the end just once for each started
    // exchange.
    if (!busy_)
        return;
    busy_ = false;
    LinkGate.Ended();
}

bool TFormRd::Start(TExchange kind, const std::string& host, TLinkHolder by)
{
    // Only the holder of the link starts, one exchange at a time; a capture
    // holds the link's local port and RequestState until its result was taken.
    if (busy_ || shuttingDown_ || !LinkGate.MayStart(by) || CaptureOutstanding())
        return false;
    // Assigning a new thread to one that is still joinable would end the program.
    if (worker_.joinable())
        worker_.join(); // finished: its completion has run
    TQZnet& q = QZnet;
    q.DeviceIp = host;

    TExchangeOrder o;
    o.Kind = kind;
    uint32_t address = 0;
    AnsiString prefix;
    ParseIpAddress(host, address, prefix);
    // An address of 0 is not refused here. RunExchange counts it as unsent, so the caller still
    // gets a completion with a failed status.
    o.Address = address;
    o.Port = static_cast<uint16_t>(q.CommandPort & 0xFFFF);
    o.LocalPort = LinkTiming.LocalPort;
    switch (kind) {
    case TExchange::Query:
        o.Frame = QueryFrame();
        o.WaitMs = LinkTiming.QueryWaitMs;
        lastWorker_ = "Querythread";
        break;
    case TExchange::Query2:
        o.Frame = QueryMarkerFrame();
        o.WaitMs = LinkTiming.QueryWaitMs;
        lastWorker_ = "Query2thread";
        break;
    case TExchange::Reset:
        o.Frame = ResetFrame();
        o.Marker = ResetMarkerFrame();
        o.WaitMs = LinkTiming.ResetWaitMs;
        o.PauseMs = LinkTiming.ResetPauseMs;
        lastWorker_ = "Resetthread";
        break;
    case TExchange::Load:
        o.Frame = q.CommandFrame;
        o.WaitMs = q.LoadWaitTime;
        lastWorker_ = "Load1thread";
        break;
    case TExchange::SendTo:
        o.Frame = q.CommandFrame;
        o.WaitMs = LinkTiming.SendToWaitMs;
        lastWorker_ = "SendTothread";
        break;
    case TExchange::FastSendTo:
        o.Frame = q.CommandFrame;
        o.WaitMs = LinkTiming.FastSendToWaitMs;
        lastWorker_ = "FastSendTothread";
        break;
    }
    // The other kinds leave the old bytes in place, so for them only AnswerStatus tells whether an
    // answer came.
    if (kind == TExchange::Query || kind == TExchange::Query2) {
        // Until an answer arrives the first 64 bytes of the answer area read 0.
        q.AnswerStream.SetPosition(0);
        for (int i = 0; i < 64; ++i)
            q.AnswerStream.WriteByte(0);
    }
    // Status, event and expected address must be set before the thread starts. A leftover signal
    // or status would pass for an answer to this exchange.
    q.AnswerStatus = 0;
    q.AnswerEvent.ResetEvent();
    answerAddress_ = address;
    busy_ = true;
    LinkGate.Started();
    // The worker owns its order and takes frame, address and times from there, not from QZnet,
    // which the main thread may change meanwhile.
    worker_ = std::thread(&TFormRd::RunExchange, this, std::move(o));
    return true;
}

// ---- worker ------------------------------------------------------------------

void TFormRd::RunExchange(TExchangeOrder o)
{
    TEvent& event = QZnet.AnswerEvent;
    bool notSent = false;
    // A command to no address would go to this computer: count it as unsent.
    if (o.Address == 0 || o.Port == 0 || o.Frame.empty() || shuttingDown_) {
        notSent = true;
    } else if (!Activate(o.LocalPort)) {
        notSent = true;
    } else {
        // The event is cleared while accepting_ is still false, so no signal of a new answer can
        // be lost. Accepting then begins before the send, or a very quick answer would be dropped.
        event.ResetEvent();
        accepting_ = true;
        if (!SendDatagram(o.Frame, o.Address, o.Port)) {
            notSent = true;
        } else if (o.Kind == TExchange::Reset) {
            // The reset goes out as two datagrams. The socket is closed during the pause and
            // opened again for the marker frame, and the wait for an answer starts only after that
            // second send.
            Deactivate();
            std::this_thread::sleep_for(std::chrono::milliseconds(o.PauseMs));
            if (shuttingDown_ || !Activate(o.LocalPort)) {
                notSent = true;
            } else {
                accepting_ = true;
                if (!SendDatagram(o.Marker, o.Address, o.Port))
                    notSent = true;
            }
        }
    }
    if (!notSent && !shuttingDown_) {
        // An accepted answer ends the wait early. A query without one waits its 500 ms and then
        // goes on in slices of 50 ms only while a datagram is queued or being handed over.
        bool answered = event.WaitFor(o.WaitMs > 0 ? o.WaitMs : 0);
        // A datagram of the device that came within the wait is read even when
        // the main thread was too busy to take it in time (a long repaint or
        // handler): a busy window must not turn an answer into a lost one.
        while (!answered && !shuttingDown_ && (handingOver_ > 0 || DatagramQueued()))
            answered = event.WaitFor(static_cast<int>(HandOverSlice.count()));
    }
    // Cleared before the socket is closed, so that a datagram still queued for the main thread is
    // turned away by Socket1UDPRead and cannot change the result.
    accepting_ = false;
    Deactivate();
    // FormClose is joining this thread and resets the link itself, so no completion is posted.
    if (shuttingDown_)
        return;
    const TExchange kind = o.Kind;
    // The call is queued to the main thread, since a thread cannot join itself and the timers
    // belong to the window.
    QMetaObject::invokeMethod(this, [this, kind, notSent] { Complete(kind, notSent); }, Qt::QueuedConnection);
}

void TFormRd::Complete(TExchange kind, bool notSent)
{
    if (worker_.joinable())
        worker_.join(); // it posted this call as its last action
    // The negative status makes RouteAnswer choose SendFailed.
    if (notSent)
        QZnet.AnswerStatus = asNotSent;
    if (kind == TExchange::FastSendTo) {
        // Handed to ReadTimer: the read back, which holds the link, takes it.
        ReleaseLink();
        if (ReadTimer) {
            ReadTimer->SetEnabled(false);
            ReadTimer->SetInterval(LinkTiming.FastReadTimerMs);
            ReadTimer->SetEnabled(true);
        }
        return;
    }
    // The link is not released on this path: busy_ stays set, and Start refuses, until ReleaseLink
    // is called.
    if (AnswerTimer) {
        AnswerTimer->SetEnabled(true);
        return;
    }
    ReleaseLink(); // nobody takes the result
    LinkGate.Settle();
}

// ---- Socket1 -------------------------------------------------------------------

bool TFormRd::Activate(int32_t localPort)
{
    Deactivate();
    int fd = OpenLinkSocket(localPort);
    if (fd < 0)
        return false;
    // The listener sleeps in poll without a time limit, so it needs a second descriptor to be
    // woken by. It is non-blocking because Listen also reads it just to see whether the end was
    // signalled.
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return false;
    }
    socket_ = fd;
    wake_ = wake;
    listener_ = std::thread(&TFormRd::Listen, this, fd, wake);
    return true;
}

void TFormRd::Deactivate()
{
    // With no socket open there is nothing to do, so repeated calls are harmless.
    if (socket_ < 0)
        return;
    uint64_t one = 1;
    // Wake, join, then close. Closing first could let the system give the same descriptor number
    // to something else while the listener still polls it.
    ssize_t w = ::write(wake_, &one, sizeof one);
    (void)w;
    if (listener_.joinable())
        listener_.join();
    ::close(socket_);
    ::close(wake_);
    socket_ = -1;
    wake_ = -1;
}

bool TFormRd::DatagramQueued() const
{
    // For a UDP socket FIONREAD gives the size of the next datagram, so an empty one counts as
    // none.
    int bytes = 0;
    return socket_ >= 0 && ::ioctl(socket_, FIONREAD, &bytes) == 0 && bytes > 0;
}

bool TFormRd::SendDatagram(const std::string& bytes, uint32_t address, uint16_t port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    // Addresses are kept in host byte order and converted only here and on receipt, so that source
    // and answerAddress_ can be compared directly.
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    ssize_t n = ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Success means that the system took the whole datagram, not that the device received it.
    return n == static_cast<ssize_t>(bytes.size());
}

void TFormRd::Listen(int fd, int wakeFd)
{
    std::vector<uint8_t> buffer(MaxDatagram);
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake signal is tested first, so the end of an exchange goes before a datagram that
        // arrived with it.
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        sockaddr_in from {};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            continue; // EINTR, ECONNREFUSED from an earlier send
        // The datagram has already been taken off the socket, so it is dropped here.
        if (!accepting_)
            continue;
        const uint32_t source = ntohl(from.sin_addr.s_addr);
        // Only a datagram from the device holds the exchange open past its wait.
        const bool fromDevice = source == answerAddress_;
        if (fromDevice)
            ++handingOver_;
        // Lowers the count on each way out of this pass, the early returns included. A count left
        // too high would keep the worker waiting without end.
        struct THandedOver {
            std::atomic<int>& Count;
            bool Counted;
            ~THandedOver()
            {
                if (Counted)
                    --Count;
            }
        } handedOver {handingOver_, fromDevice};
        // Hand the datagram to the main thread and wait until it was read there.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> handled = done->get_future();
        // The queued call can run after this thread has returned, so it gets its own copy of the
        // bytes and shares ownership of the promise.
        std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + n);
        QMetaObject::invokeMethod(
            this,
            [this, bytes = std::move(bytes), source, done] {
                Socket1UDPRead(bytes.data(), bytes.size(), source);
                done->set_value();
            },
            Qt::QueuedConnection);
        // The next datagram is not received until this one was read, which keeps them in order
        // with at most one in the queue.
        while (handled.wait_for(HandOverSlice) != std::future_status::ready) {
            if (shuttingDown_)
                return;
            uint64_t v;
            if (::read(wakeFd, &v, sizeof v) == sizeof v)
                return; // the exchange has ended; the datagram is too late
        }
    }
}

// ---- answer acceptance (main thread) ----------------------------------------------

void TFormRd::Socket1UDPRead(const uint8_t* Data, size_t Size, uint32_t SourceAddress)
{
    // Tested again on the main thread, because the exchange may have ended while this call was
    // queued.
    if (!accepting_ || SourceAddress != answerAddress_)
        return;
    TQZnet& q = QZnet;
    if (!AcceptsAnswer(Data, Size, q.AnswerStatus))
        return;
    // The size doubles as the status: a positive number means answered and tells how many bytes of
    // the stream are valid.
    q.AnswerStatus = static_cast<int32_t>(Size);
    q.AnswerStream.SetPosition(0);
    q.AnswerStream.Write(Data, static_cast<int64_t>(Size));
    // Set last, so that the worker wakes only when status and bytes are complete.
    q.AnswerEvent.SetEvent();
}
