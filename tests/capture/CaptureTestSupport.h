#pragma once
// What the capture tests share: a main-thread queue that runs the capture's
// completion on the test thread, a UDP sender that streams a transport stream
// as 7 x 188-byte datagrams (unicast or to a group through loopback), the test
// stream, and the record set up as the program sets it.
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "analysis/TsAnalysis.h"
#include "device/Capture.h"
#include "device/Frames.h"
#include "device/QZnet.h"
#include "fixtures/TsFixtures.h"
#include "shell/MainState.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace captest {

// Functions posted "to the main thread", run by the test thread.
class MainQueue {
public:
    void Post(std::function<void()> f)
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            q_.push_back(std::move(f));
        }
        cv_.notify_all();
    }
    // Runs posted functions until done() is true or timeoutMs passed.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> lk(m_);
                if (!cv_.wait_until(lk, end, [this] { return !q_.empty(); }))
                    return done();
                f = std::move(q_.front());
                q_.pop_front();
            }
            f();
        }
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
};

inline uint16_t FreeUdpPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// True when some UDP socket of this network namespace has the local port
// (read from the kernel's socket table: probing by binding the port would
// itself take it for a moment and could make the receiver's bind fail).
inline bool UdpPortBound(uint16_t port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        if (!(fields >> slot >> local))
            continue;
        const auto colon = local.find(':');
        if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

// Waits until something has bound the UDP port (the receiver runs).
inline bool WaitPortTaken(uint16_t port, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (UdpPortBound(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Streams ts over and over as 1316-byte datagrams to address:port (host order
// dotted text), until stopped or `limit` datagrams were sent.
class TsSender {
public:
    TsSender(std::vector<uint8_t> ts, const char* address, uint16_t port, size_t limit = 0, int burst = 8)
        : ts_(std::move(ts)), limit_(limit), burst_(burst)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            throw std::runtime_error("socket failed");
        in_addr lo {};
        lo.s_addr = htonl(INADDR_LOOPBACK);
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        inet_pton(AF_INET, address, &to_.sin_addr);
        thread_ = std::thread([this] { Run(); });
    }
    ~TsSender()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    size_t Sent() const { return sent_; }

private:
    void Run()
    {
        size_t at = 0;
        std::vector<uint8_t> d(1316);
        int inBurst = 0;
        while (!stop_ && (limit_ == 0 || sent_ < limit_)) {
            for (auto& b : d) {
                b = ts_[at];
                at = (at + 1) % ts_.size();
            }
            ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
            ++sent_;
            if (++inBurst >= burst_) {
                inBurst = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    std::vector<uint8_t> ts_;
    size_t limit_;
    int burst_;
    int fd_ = -1;
    sockaddr_in to_ {};
    std::atomic<bool> stop_ {false};
    std::atomic<size_t> sent_ {0};
    std::thread thread_;
};

// The stream every road sends: PAT (TS id 0x0101, program 1 -> PMT 0x100),
// PMT (PCR and video 0x101, audio 0x102), SDT, and the null packets that fill
// the mux rate.
constexpr uint16_t TestTsId = 0x0101;
inline const std::set<int>& TestPids()
{
    static const std::set<int> pids {0x0000, 0x0011, 0x0100, 0x0101, 0x0102, 0x1FFF};
    return pids;
}
inline std::vector<uint8_t> TestStream(size_t packets = 3000)
{
    using namespace tsfix;
    TsMux mux(8'000'000);
    mux.AddSections(0x0000, 60'000, {Pat({.transportStreamId = TestTsId, .programs = {{1, 0x100}}})});
    mux.AddSections(0x0100, 60'000,
                    {Pmt({.programNumber = 1,
                          .pcrPid = 0x101,
                          .streams = {{.streamType = 0x02, .pid = 0x101}, {.streamType = 0x03, .pid = 0x102}}})});
    mux.AddSections(0x0011, 30'000,
                    {Sdt({.transportStreamId = TestTsId,
                          .originalNetworkId = 1,
                          .services = {SdtService::Named(1, 1, "Varenholt", "Test One")}})});
    mux.AddPes(0x101, 5'000'000, 0xE0, true);
    mux.AddPes(0x102, 200'000, 0xC0);
    return mux.Build(packets);
}

// The record as the program creates it, the receiver bound beside the test
// program, waits shortened, the completion run by the test's queue. The waits
// keep room for a starved machine (CI runs the suites in parallel, also under
// the sanitizers): a sender or the emulator may be held off for hundreds of
// ms. Waits that end at an answer cost nothing when it comes; the silence
// that ends a receive loop and the ASI marker pause are paid by every capture
// that reaches them, so they stay under a second.
inline void SetUpCapture(TSampleCapture& link, MainQueue& mainQueue, bool& completed)
{
    CreateQZnetStreams(QZnet);
    InitSourceReport(QZnet.SourceReportStream, 1000000);
    QZnet.ReceiverErrors = BindReceiverLibrary();
    CaptureTiming.ReceiveWaitMs = 1000;
    CaptureTiming.StartAnswerWaitMs = 3000;
    CaptureTiming.StopAnswerWaitMs = 3000;
    CaptureTiming.AsiStopAnswerWaitMs = 200; // the emulator does not answer "DoNotSend TS"
    CaptureTiming.DirectPauseMs = 10;
    CaptureTiming.MarkerPauseMs = 500;
    link.LocalPort = 0; // any free port
    link.PostToMainThread = [&mainQueue](std::function<void()> f) { mainQueue.Post(std::move(f)); };
    link.OnComplete = [&completed] { completed = true; };
    completed = false;
}

// The PIDs of TS report n of the source report container.
inline std::set<int> ReportPids(int n)
{
    TMemoryStream report;
    if (ExtractTSReport(QZnet.SourceReportStream, report, n) <= 0)
        return {};
    TTsReport r(report, 0);
    std::set<int> pids;
    const uint32_t count = r.Get(TTsReport::PidCount);
    for (uint32_t k = 1; k <= count && k <= 8192; ++k)
        pids.insert(static_cast<int>(r.Pid(static_cast<int>(k)).Get(TPidRecord::InputPid) - TPidRecord::PidMarker));
    return pids;
}

} // namespace captest
