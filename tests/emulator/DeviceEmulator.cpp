#include "DeviceEmulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace emu {
namespace {

const char kCommandSet[] = "HBLink_Tovernalis-Net"; // 21 bytes, then 0x01
const char kMarker[] = "QZ-Net";

int BoundSocket(const char* address)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("emulator: socket");
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v);
}

bool StartsWith(const std::vector<uint8_t>& d, const char* s, size_t n)
{
    return d.size() >= n && std::memcmp(d.data(), s, n) == 0;
}

struct Block {
    uint8_t Address;
    std::vector<uint8_t> Payload;
};

// The blocks of a command frame after its 22-byte head; a block whose length
// runs past the end ends the list.
std::vector<Block> Blocks(const std::vector<uint8_t>& d)
{
    std::vector<Block> out;
    size_t p = 22;
    while (p + 3 <= d.size()) {
        size_t len = (static_cast<size_t>(d[p + 1]) << 8) | d[p + 2];
        if (p + 3 + len > d.size())
            break;
        out.push_back({d[p], std::vector<uint8_t>(d.begin() + p + 3, d.begin() + p + 3 + len)});
        p += 3 + len;
    }
    return out;
}

} // namespace

DeviceEmulator::DeviceEmulator(Kind kind) : kind_(kind)
{
    fd_ = BoundSocket("127.0.0.1");
    otherPortFd_ = BoundSocket("127.0.0.1");
    otherAddressFd_ = BoundSocket("127.0.0.2");
    if (fd_ < 0 || otherPortFd_ < 0)
        throw std::runtime_error("emulator: bind");
    sockaddr_in a {};
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    asi6_.PllWord = 0x02300BEC; // 27 MHz x 35 / 9 / 21 = 5 MHz
    thread_ = std::thread(&DeviceEmulator::Run, this);
}

DeviceEmulator::~DeviceEmulator()
{
    uint64_t one = 1;
    ssize_t w = ::write(wake_, &one, sizeof one);
    (void)w;
    thread_.join();
    for (int fd : {fd_, otherPortFd_, otherAddressFd_, wake_})
        if (fd >= 0)
            ::close(fd);
}

void DeviceEmulator::SetFaults(const Faults& f)
{
    std::lock_guard<std::mutex> lk(m_);
    faults_ = f;
}
IpState DeviceEmulator::Ip()
{
    std::lock_guard<std::mutex> lk(m_);
    return ip_;
}
void DeviceEmulator::SetIp(const IpState& s)
{
    std::lock_guard<std::mutex> lk(m_);
    ip_ = s;
}
AsiState DeviceEmulator::Asi()
{
    std::lock_guard<std::mutex> lk(m_);
    return asi_;
}
void DeviceEmulator::SetAsi(const AsiState& s)
{
    std::lock_guard<std::mutex> lk(m_);
    asi_ = s;
}
Asi6State DeviceEmulator::Asi6()
{
    std::lock_guard<std::mutex> lk(m_);
    return asi6_;
}
void DeviceEmulator::SetAsi6(const Asi6State& s)
{
    std::lock_guard<std::mutex> lk(m_);
    asi6_ = s;
}
std::vector<Datagram> DeviceEmulator::Log()
{
    std::lock_guard<std::mutex> lk(m_);
    return log_;
}
size_t DeviceEmulator::LogCount()
{
    std::lock_guard<std::mutex> lk(m_);
    return log_.size();
}
int DeviceEmulator::ResetCount()
{
    std::lock_guard<std::mutex> lk(m_);
    return resets_;
}

bool DeviceEmulator::WaitForDatagrams(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() >= n; });
}

void DeviceEmulator::SendTo(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool fromOtherAddress)
{
    int fd = fromOtherAddress && otherAddressFd_ >= 0 ? otherAddressFd_ : fd_;
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DeviceEmulator::Run()
{
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents)
            return;
        sockaddr_in from {};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        std::vector<uint8_t> d(buffer.begin(), buffer.begin() + n);
        {
            std::lock_guard<std::mutex> lk(m_);
            log_.push_back({d, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), std::chrono::steady_clock::now()});
        }
        cv_.notify_all();
        Handle(d, from);
    }
}

void DeviceEmulator::Answer(std::vector<uint8_t> answer, const sockaddr_in& to)
{
    Faults f;
    {
        std::lock_guard<std::mutex> lk(m_);
        f = faults_;
    }
    if (f.Silent || answer.empty())
        return;
    if (f.DelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(f.DelayMs));
    if (f.TruncateTo > 0 && f.TruncateTo < answer.size())
        answer.resize(f.TruncateTo);
    int fd = fd_;
    if (f.FromOtherAddress && otherAddressFd_ >= 0)
        fd = otherAddressFd_;
    else if (f.FromOtherPort)
        fd = otherPortFd_;
    for (int i = 0; i < (f.Duplicate ? 2 : 1); ++i)
        ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DeviceEmulator::Handle(const std::vector<uint8_t>& d, const sockaddr_in& from)
{
    const bool commandFrame = d.size() >= 22 && StartsWith(d, kCommandSet, 21) && d[21] == 0x01;
    const bool marker = d.size() >= 8 && StartsWith(d, kMarker, 6);

    if (commandFrame) {
        if (kind_ != Kind::IpRemultiplexer)
            return; // the ASI family does not speak command frames
        int status = -1; // payload of block 0x03; -1 = none
        bool reset = false;
        {
            std::lock_guard<std::mutex> lk(m_);
            for (const Block& b : Blocks(d)) {
                switch (b.Address) {
                case 0x01:
                    if (b.Payload.size() == 2 && b.Payload[0] == 0x01 && b.Payload[1] == 0xA0)
                        reset = true;
                    break;
                case 0x25:
                    if (b.Payload.size() == 1)
                        ip_.ArpTime = b.Payload[0];
                    break;
                case 0x44:
                    if (b.Payload.size() == 1)
                        ip_.IgmpTime = b.Payload[0];
                    break;
                case 0x43:
                    if (b.Payload.size() == 4) {
                        ip_.PortLower = static_cast<uint16_t>((b.Payload[0] << 8) | b.Payload[1]);
                        ip_.PortUpper = static_cast<uint16_t>((b.Payload[2] << 8) | b.Payload[3]);
                    }
                    break;
                case 0x03:
                    if (b.Payload.size() == 1)
                        status = b.Payload[0];
                    break;
                default:
                    break;
                }
            }
            if (reset)
                ++resets_;
        }
        if (reset || status < 0)
            return;
        if (status == 0x01) {
            Answer(IpStatusAnswer(d), from);
        } else {
            // Short acknowledgement: the head, block 0xFE echoing the first command.
            std::vector<uint8_t> a(d.begin(), d.begin() + 22);
            a.push_back(0xFE);
            a.push_back(0x00);
            a.push_back(0x01);
            a.push_back(d.size() > 22 ? d[22] : 0);
            Answer(a, from);
        }
        return;
    }

    if (!marker)
        return;
    const uint8_t command = d[6];
    const uint8_t unit = d[7];
    const std::string tail(d.begin() + 8, d.end());
    if (command == 0xFF && tail.rfind(" Reset RQZ", 0) == 0) {
        std::lock_guard<std::mutex> lk(m_);
        ++resets_;
        return;
    }
    if (kind_ == Kind::IpRemultiplexer)
        return;
    if (command == 0x00 && unit == 0x00 && tail == " Send ACK ") {
        AsiState a;
        uint16_t type, serial;
        {
            std::lock_guard<std::mutex> lk(m_);
            a = asi_;
            type = kind_ == Kind::Multiformat ? asi6_.Type : asi_.Type;
            serial = kind_ == Kind::Multiformat ? static_cast<uint16_t>(asi6_.Serial) : asi_.Serial;
        }
        Answer(AsiIdentity(type, serial, a), from);
        return;
    }
    if (kind_ == Kind::Multiformat && command == 0x09 && unit == 0x01 && tail == "Read ASI-6") {
        Answer(Asi6StatusAnswer(), from);
        return;
    }
    // Any other marker command: a short acknowledgement echoing its head.
    std::vector<uint8_t> ack(d.begin(), d.begin() + (d.size() < 18 ? d.size() : 18));
    Answer(ack, from);
}

std::vector<uint8_t> DeviceEmulator::IpStatusAnswer(const std::vector<uint8_t>& request)
{
    std::lock_guard<std::mutex> lk(m_);
    const IpState& s = ip_;
    std::vector<uint8_t> a(s.AnswerSize < 30 ? 30 : s.AnswerSize, 0);
    std::memcpy(a.data(), request.data(), 22);
    a[22] = 0xFE;
    Put16(a, 23, static_cast<uint32_t>(a.size() - 25));
    auto at = [&](size_t off) -> uint8_t* { return off < a.size() ? &a[off] : nullptr; };
    auto put8 = [&](size_t off, uint8_t v) { if (uint8_t* p = at(off)) *p = v; };
    auto put16 = [&](size_t off, uint32_t v) { put8(off, static_cast<uint8_t>(v >> 8)); put8(off + 1, static_cast<uint8_t>(v)); };
    auto put32 = [&](size_t off, uint32_t v) { put16(off, v >> 16); put16(off + 2, v); };
    put8(25, s.VersionMajor);
    put8(26, s.VersionMinor);
    put32(27, s.Serial);
    put16(31, s.Type);
    put8(129, s.ArpTime);
    put16(259, s.PortUpper);
    put16(261, s.PortLower);
    put8(263, s.IgmpTime);
    for (int k = 0; k < 4; ++k)
        put32(389 + 4 * k, s.Nco[k]);
    put8(534, 7);
    put8(543, s.InputFilter);
    put8(544, s.PidFilterStates);
    put16(545, s.TsPortOffset);
    put16(547, s.IgmpStreams);
    put16(549, s.AllStreams);
    for (int n = 1; n <= 4; ++n) {
        size_t base = 560 + 23 * n;
        put8(base, s.PsiStates[n - 1]);
        put8(base + 1, s.OutputFlags[n - 1]);
        put16(base + 2, s.PllDivider[n - 1]);
        put32(base + 4, s.PllWord[n - 1]);
    }
    put8(726, s.PcrBits);
    return a;
}

std::vector<uint8_t> DeviceEmulator::AsiIdentity(uint16_t type, uint16_t serial, const AsiState& s)
{
    std::vector<uint8_t> a(32, 0);
    std::memcpy(a.data(), kMarker, 6);
    const char tag[] = " Send ACK ";
    std::memcpy(a.data() + 6, "\x00\x00", 2);
    std::memcpy(a.data() + 8, tag, 8); // bytes 8..15: an echo of the tag's start
    Put16(a, 16, type);
    Put16(a, 18, serial);
    a[20] = s.ArpByte;
    a[22] = s.IpTv ? 0x01 : 0x00;
    a[23] = s.VersionMajor;
    a[24] = s.VersionMinor;
    return a;
}

std::vector<uint8_t> DeviceEmulator::Asi6StatusAnswer()
{
    std::lock_guard<std::mutex> lk(m_);
    const Asi6State& s = asi6_;
    std::vector<uint8_t> a(228, 0);
    std::memcpy(a.data(), kMarker, 6);
    a[6] = 0x09;
    a[7] = 0x01;
    a[8] = 0x45;
    a[9] = 26;
    for (size_t i = 0; i < 15; ++i)
        a[17 + i] = i < s.UserText.size() ? static_cast<uint8_t>(s.UserText[i]) : ' ';
    Put16(a, 32, s.Type);
    Put32(a, 34, s.Serial);
    a[38] = 0x85;
    a[39] = 0x3C;
    a[40] = s.VersionMajor;
    a[41] = s.VersionMinor;
    for (int i = 0; i < 4; ++i)
        a[42 + i] = static_cast<uint8_t>(s.GeneralFilter >> (8 * i)); // little-endian word
    a[46] = s.OutputFlags;
    Put32(a, 48, s.Nco);
    Put16(a, 52, s.PllDivider);
    Put32(a, 54, s.PllWord);
    a[61] = s.StatusBits;
    a[63] = s.PcrCorrector;
    a[66] = 3;
    a[67] = 9;
    a[104] = 2;
    a[105] = static_cast<uint8_t>(s.Input1Field >> 16);
    a[106] = static_cast<uint8_t>(s.Input1Field >> 8);
    a[107] = static_cast<uint8_t>(s.Input1Field);
    Put16(a, 141, 3);
    return a;
}

} // namespace emu
