/*
 * Loops a transport stream from memory to a UDP receiver, either wrapped in capture frames or as
 * bare datagrams, and obeys the commands that start and stop it. CaptureDevice listens on a
 * loopback port, logs what arrives and hands it to the streamer, which takes the target port from
 * the command and starts a sender thread. A start first joins the previous sender. The stream has
 * to be set beforehand, since an empty one sends nothing.
 */
#include "CaptureStreamer.h"
#include "ReceiveLoop.h"

#include "fixtures/TsFixtures.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace emu {
namespace {
const char HbLink[] = "HBLink_Tovernalis-Net";
// The 21 characters of HbLink plus the type byte at 21; the blocks begin after it.
constexpr size_t HbHead = 22;
// Seven whole 188-byte packets, 1316 bytes, which fit a 1500-byte Ethernet MTU.
constexpr size_t TsDatagram = 7 * 188;

bool StartsWith(const std::vector<uint8_t>& d, const char* text, size_t at = 0)
{
    size_t n = std::strlen(text);
    return d.size() >= at + n && std::memcmp(d.data() + at, text, n) == 0;
}

struct Block {
    uint8_t Address;
    std::vector<uint8_t> Payload;
};

// Each block is an address byte, a big-endian 16-bit length and the payload. With 30 00 1D at
// offset 22, the payload is 29 bytes and the next block starts at 54. A block cut short ends the
// walk, and those before it are kept.
std::vector<Block> Blocks(const std::vector<uint8_t>& d)
{
    std::vector<Block> out;
    size_t i = HbHead;
    while (i + 3 <= d.size()) {
        size_t len = (static_cast<size_t>(d[i + 1]) << 8) | d[i + 2];
        if (i + 3 + len > d.size())
            break;
        out.push_back({d[i], std::vector<uint8_t>(d.begin() + i + 3, d.begin() + i + 3 + len)});
        i += 3 + len;
    }
    return out;
}

std::vector<uint8_t> Ack()
{
    // Leaves out the terminating null. The four bytes added last form one block: address 0xFE,
    // length 1, payload 0.
    std::vector<uint8_t> a(HbLink, HbLink + 21);
    a.push_back(0x01);
    for (uint8_t b : {0xFE, 0x00, 0x01, 0x00})
        a.push_back(b);
    return a;
}
} // namespace

CaptureStreamer::CaptureStreamer()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    int big = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
}

CaptureStreamer::~CaptureStreamer()
{
    // The sender thread uses fd_, so it has to be joined before the socket is closed.
    Stop();
    ::close(fd_);
}

void CaptureStreamer::SetStream(std::vector<uint8_t> ts)
{
    // Run reads ts_ without a lock, so the sender must have ended before the stream is replaced.
    Stop();
    ts_ = std::move(ts);
}

// True means the command was recognised; the answer may still be empty. Streaming starts before
// the caller can send the answer, so stream datagrams may arrive ahead of it.
bool CaptureStreamer::Handle(const std::vector<uint8_t>& d, const sockaddr_in& from, std::vector<uint8_t>& answer)
{
    answer.clear();
    if (StartsWith(d, HbLink) && d.size() >= HbHead && d[21] == 0x01) {
        bool forward = false, stop = false;
        uint16_t port = 0;
        for (const Block& b : Blocks(d)) {
            if (b.Address == 0x42)
                forward = true;
            if (b.Address == 0x31)
                stop = true;
            // The port is big-endian in payload bytes 27 and 28, hence the minimum of 29; 13 88
            // gives 5000.
            if (b.Address == 0x30 && b.Payload.size() >= 29)
                port = static_cast<uint16_t>((b.Payload[27] << 8) | b.Payload[28]);
        }
        if (!forward && !stop)
            return false;
        // A stop block wins when the datagram also asks for forwarding.
        if (stop) {
            Stop();
        } else {
            sockaddr_in to = from;
            to.sin_port = htons(port);
            StartCaptureFrames(to);
        }
        answer = Ack();
        return true;
    }
    if (StartsWith(d, "QZ-Net") && d.size() >= 8) {
        if (d[6] == 0x11 && (StartsWith(d, "SetOut1", 11) || StartsWith(d, "SetOut2", 11)))
            return true;
        // The text fills bytes 9 to 20 and the port follows at 21 and 22, so 23 bytes are needed.
        if (d[6] == 0x02 && StartsWith(d, "Send TS toMe", 9) && d.size() >= 23) {
            if (!answerSendTs_)
                return true;
            sockaddr_in to = from;
            to.sin_port = htons(static_cast<uint16_t>((d[21] << 8) | d[22]));
            StartTsDatagrams(to);
            answer.assign({'Q', 'Z', '-', 'N', 'e', 't', 0x82, 0x00});
            const char* t = "TS Sending";
            answer.insert(answer.end(), t, t + 10);
            return true;
        }
        if (d[6] == 0x01 && StartsWith(d, "DoNotSend TS", 9)) {
            Stop();
            return true;
        }
    }
    return false;
}

void CaptureStreamer::StartCaptureFrames(const sockaddr_in& to) { Start(to, true); }
void CaptureStreamer::StartTsDatagrams(const sockaddr_in& to) { Start(to, false); }

void CaptureStreamer::Start(const sockaddr_in& to, bool frames)
{
    // Must come first: assigning to a thread that is still joinable would terminate the program,
    // and Stop leaves stop_ set, which has to be cleared for the new run.
    Stop();
    stop_ = false;
    streaming_ = true;
    ++started_;
    thread_ = std::thread(&CaptureStreamer::Run, this, to, frames);
}

// May be called repeatedly or with nothing running, but not from the sender thread, which would be
// joining itself.
void CaptureStreamer::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    {
        // Changing the flag under m_ keeps WaitStopped from missing the wake between its check and
        // its sleep.
        std::lock_guard<std::mutex> lk(m_);
        streaming_ = false;
    }
    cv_.notify_all();
}

bool CaptureStreamer::WaitStopped(int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return !streaming_.load(); });
}

void CaptureStreamer::Run(sockaddr_in to, bool frames)
{
    // An empty stream would make the modulo below divide by zero.
    if (ts_.empty())
        return;
    const size_t chunk = frames ? tsfix::CapturePayloadSize : TsDatagram;
    std::vector<uint8_t> payload(chunk);
    size_t at = 0;
    uint32_t stamp = 0;
    uint8_t counter = 0;
    // Duration of one payload in 25 MHz ticks: 1000 bytes at 10 Mbit/s would give 20000. The
    // product needs 64 bits, and the bit rate must not be zero.
    const uint64_t ticksPerFrame =
        static_cast<uint64_t>(tsfix::CapturePayloadSize) * 8 * 25'000'000 / static_cast<uint64_t>(frameBitRate_);
    int inBurst = 0;
    while (!stop_) {
        for (size_t i = 0; i < chunk; ++i) {
            payload[i] = ts_[at];
            // A payload may span the end of the stream: with 564 bytes of stream, the second
            // 1316-byte datagram starts at 188.
            at = (at + 1) % ts_.size();
        }
        std::vector<uint8_t> d =
            frames ? tsfix::CaptureFrame(payload.data(), stamp, counter++) : payload;
        stamp += static_cast<uint32_t>(ticksPerFrame);
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ++sent_;
        // This alone sets the pace: at least 1 ms of sleep after each burst_ datagrams. The stamps
        // do not slow the sending.
        if (++inBurst >= burst_) {
            inBurst = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// ---- CaptureDevice ----------------------------------------------------------------

CaptureDevice::CaptureDevice()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    a.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("bind failed");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because Run needs both descriptors.
    thread_ = std::thread(&CaptureDevice::Run, this);
}

CaptureDevice::~CaptureDevice()
{
    uint64_t one = 1;
    ssize_t w = ::write(wake_, &one, sizeof one);
    (void)w;
    // The receive thread goes first, since a command it is still handling could start the streamer
    // again after a Stop.
    thread_.join();
    streamer_.Stop();
    ::close(fd_);
    ::close(wake_);
}

std::vector<std::vector<uint8_t>> CaptureDevice::Log()
{
    std::lock_guard<std::mutex> lk(m_);
    return log_;
}

// Counts everything logged since construction, so it returns at once if n was already reached.
bool CaptureDevice::WaitForDatagrams(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() >= n; });
}

void CaptureDevice::Run()
{
    ReceiveLoop(fd_, wake_, [this](const std::vector<uint8_t>& d, const sockaddr_in& from) {
        {
            // Logged before it is handled, so WaitForDatagrams may return before the command has
            // taken effect.
            std::lock_guard<std::mutex> lk(m_);
            log_.push_back(d);
        }
        cv_.notify_all();
        std::vector<uint8_t> answer;
        streamer_.Handle(d, from, answer);
        if (!answer.empty())
            ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    });
}

} // namespace emu
