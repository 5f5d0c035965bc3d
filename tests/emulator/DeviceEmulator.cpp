/*
 * Plays a remote device over UDP on loopback for tests. A worker thread logs each datagram and
 * hands it to Handle, which separates binary command frames from marker commands, applies their
 * settings and builds a reply from the same state. Replies to commands go through Answer, where
 * the configured faults act, so the reply builders know nothing of faults. Test threads read and
 * change the state through accessors that share the mutex m_ with the worker. That mutex is not
 * recursive, so it must be released before Answer or a builder that takes it again is called.
 */
#include "DeviceEmulator.h"
#include "ReceiveLoop.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace emu {
namespace {

// The array also holds a terminating zero, so sizeof gives 22. Callers pass the length 21
// themselves, otherwise that zero would be compared with the 0x01 of the frame.
const char kCommandSet[] = "HBLink_Tovernalis-Net"; // 21 bytes, then 0x01
const char kMarker[] = "QZ-Net";

// Gives a UDP socket bound to the address, or -1 when the address cannot be bound, so that the
// caller decides whether that matters. Failing to create a socket at all throws.
int BoundSocket(const char* address)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("emulator: socket");
    sockaddr_in a {};
    a.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, so several emulators can run side by side.
    a.sin_port = 0;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Big-endian. Bits above the low 16 are dropped, which lets Put32 and the 24-bit writers pass a
// wider value unmasked. The caller must make sure that at + 1 lies inside the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// Example: 0x02300BEC becomes the bytes 02 30 0B EC.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v);
}

// The size is tested first, so memcmp does not read past a short datagram.
bool StartsWith(const std::vector<uint8_t>& d, const char* s, size_t n)
{
    return d.size() >= n && std::memcmp(d.data(), s, n) == 0;
}

// On the wire a block is one address byte, a two-byte big-endian length and the payload; the
// length is kept only as the size of Payload.
struct Block {
    uint8_t Address;
    std::vector<uint8_t> Payload;
};

// The blocks of a command frame after its 22-byte head; a block whose length
// runs past the end ends the list.
std::vector<Block> Blocks(const std::vector<uint8_t>& d)
{
    std::vector<Block> out;
    // The head is the 21 name bytes and the 0x01 after them.
    size_t p = 22;
    while (p + 3 <= d.size()) {
        // Example: a block 43 00 04 followed by four bytes has length 4, and p moves on by 7.
        size_t len = (static_cast<size_t>(d[p + 1]) << 8) | d[p + 2];
        if (p + 3 + len > d.size())
            break;
        out.push_back({d[p], std::vector<uint8_t>(d.begin() + p + 3, d.begin() + p + 3 + len)});
        p += 3 + len;
    }
    return out;
}

// Bytes are widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24
// would overflow a signed int. The caller must have checked that four bytes are there.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// The output settings commands of the programming unit (block 0xE0).
void ProgrammingUnit(IpState& ip, const std::vector<uint8_t>& p)
{
    // The command number is read from p[0], so an empty payload must stop here.
    if (p.empty())
        return;
    switch (p[0]) {
    // Only the top three bits change, and only for the outputs in the mask. Example: 27 05 A0 sets
    // outputs 1 and 3 to 188 bytes with high PSI priority and without the PLL clock; their low
    // five bits stay.
    case 0x27: // mask, format flags: 0x80 188 bytes, 0x40 PLL clock, 0x20 high PSI priority
        if (p.size() == 3)
            for (int k = 0; k < 4; ++k)
                if (p[1] & (1u << k))
                    ip.OutputFlags[k] = static_cast<uint8_t>((ip.OutputFlags[k] & 0x1F) | (p[2] & 0xE0));
        break;
    case 0x28: // output number, 0, divider (7 bits), PLL word
        // Outputs are numbered from 1 on the wire and from 0 in the arrays, so the range check
        // also guards the index.
        if (p.size() == 8 && p[1] >= 1 && p[1] <= 4) {
            ip.PllDivider[p[1] - 1] = p[3] & 0x7F;
            ip.PllWord[p[1] - 1] = Get32(p, 4);
        }
        break;
    // Unlike the flags above there is no mask: the low four bits replace the setting of all four
    // outputs at once.
    case 0x30: // PCR corrector bits of the four outputs
        if (p.size() == 2)
            ip.PcrBits = p[1] & 0x0F;
        break;
    default:
        break;
    }
}

} // namespace

// The thread is started last because Run uses the sockets and wake_ straight away.
DeviceEmulator::DeviceEmulator(Kind kind) : kind_(kind)
{
    fd_ = BoundSocket("127.0.0.1");
    otherPortFd_ = BoundSocket("127.0.0.1");
    // The second loopback address may not be available on every system, so its failure is
    // tolerated; senders then fall back to another socket.
    otherAddressFd_ = BoundSocket("127.0.0.2");
    if (fd_ < 0 || otherPortFd_ < 0)
        throw std::runtime_error("emulator: bind");
    // The kernel chose the port at bind time, so it has to be read back for the tests to know
    // where to send.
    sockaddr_in a {};
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    asi6_.PllWord = 0x02300BEC; // 27 MHz x 35 / 9 / 21 = 5 MHz
    thread_ = std::thread(&DeviceEmulator::Run, this);
}

// The thread is woken and joined before the descriptors are closed; otherwise it could still use a
// closed descriptor, or one reused elsewhere. An answer being delayed by a fault is slept out
// first.
DeviceEmulator::~DeviceEmulator()
{
    // An eventfd takes writes of exactly eight bytes.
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
    // Restarting the count makes FromAnswer relative to this call and not to the life of the
    // emulator.
    answers_ = 0;
}
// Returns a copy, so the caller can inspect it while the worker goes on changing the original.
IpState DeviceEmulator::Ip()
{
    std::lock_guard<std::mutex> lk(m_);
    return ip_;
}
// Replaces the whole state, memories included. A test that reads with Ip(), edits and writes back
// loses whatever a command changed in between.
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
void DeviceEmulator::ClearLog()
{
    std::lock_guard<std::mutex> lk(m_);
    // Swapping with an empty vector also frees the storage, which clear() would keep.
    std::vector<Datagram>().swap(log_);
}
int DeviceEmulator::ResetCount()
{
    std::lock_guard<std::mutex> lk(m_);
    return resets_;
}

// Sends the kept answers in the order they were held, on the caller's thread and from the normal
// socket. Taking them out under the lock first means that each is sent once, and that m_ is not
// held during the sends.
void DeviceEmulator::ReleaseHeld()
{
    std::vector<HeldAnswer> answers;
    {
        std::lock_guard<std::mutex> lk(m_);
        answers.swap(held_);
    }
    for (const HeldAnswer& a : answers)
        ::sendto(fd_, a.Bytes.data(), a.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a.To), sizeof a.To);
}

size_t DeviceEmulator::HeldCount()
{
    std::lock_guard<std::mutex> lk(m_);
    return held_.size();
}

// n is the total in the log since the last ClearLog, not a number of new datagrams. The wait can
// end as soon as the datagram is logged, which is before Handle has applied it, so a true result
// does not yet mean that the state has changed.
bool DeviceEmulator::WaitForDatagrams(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() >= n; });
}

// Sends bytes of the test's choosing directly: no fault applies and the answer count does not
// move. Without the second address the normal socket is used.
void DeviceEmulator::SendTo(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool fromOtherAddress)
{
    int fd = fromOtherAddress && otherAddressFd_ >= 0 ? otherAddressFd_ : fd_;
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DeviceEmulator::Run()
{
    ReceiveLoop(fd_, wake_, [this](const std::vector<uint8_t>& d, const sockaddr_in& from) {
        {
            std::lock_guard<std::mutex> lk(m_);
            log_.push_back({d, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), std::chrono::steady_clock::now()});
        }
        cv_.notify_all();
        // Both flags belong to the datagram in hand: one tells that a reply went out, the other
        // that it was already counted as unanswered.
        answeredThis_ = declaredThis_ = false;
        Handle(d, from);
        // Covers the paths on which nothing was sent: ignored commands, resets and silent faults.
        if (!answeredThis_)
            NotAnsweringInTime();
    });
}

// Counts a datagram at most once. A delayed answer that is then held reaches this three times,
// from the delay, from the hold and from Run, and still adds one.
void DeviceEmulator::NotAnsweringInTime()
{
    if (!declaredThis_) {
        declaredThis_ = true;
        ++unanswered_;
    }
}

// Applies the faults in a fixed order: silence, delay, truncation, holding, source address or
// port, duplication. Must be called without m_ held, since it locks it and may sleep.
void DeviceEmulator::Answer(std::vector<uint8_t> answer, const sockaddr_in& to)
{
    // Working on a copy keeps the lock free during the delay, so tests can go on using the
    // accessors.
    Faults f;
    {
        std::lock_guard<std::mutex> lk(m_);
        f = faults_;
        // The first FromAnswer answers go out without faults. With FromAnswer 2, the counts 0 and
        // 1 are clean and the third answer is the first to suffer.
        if (answers_++ < f.FromAnswer)
            f = Faults {};
    }
    if (f.Silent || answer.empty())
        return;
    if (f.DelayMs > 0) {
        // Declared before the sleep, so the count already shows the missing answer while the delay
        // is still running.
        NotAnsweringInTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(f.DelayMs));
    }
    // Zero means no truncation, and a limit beyond the answer's size does not lengthen it.
    if (f.TruncateTo > 0 && f.TruncateTo < answer.size())
        answer.resize(f.TruncateTo);
    if (f.Held) {
        NotAnsweringInTime();
        // Kept only while the fault still stands: a test that took the fault
        // away and released what was kept while this answer was being made
        // would otherwise leave it kept for good.
        std::lock_guard<std::mutex> lk(m_);
        if (faults_.Held) {
            held_.push_back({std::move(answer), to});
            return;
        }
    }
    // Reached by a held answer too when its fault was lifted meanwhile; it is then sent at once.
    // The other address wins over the other port when both are asked for and the address could be
    // bound.
    int fd = fd_;
    if (f.FromOtherAddress && otherAddressFd_ >= 0)
        fd = otherAddressFd_;
    else if (f.FromOtherPort)
        fd = otherPortFd_;
    for (int i = 0; i < (f.Duplicate ? 2 : 1); ++i)
        ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    answeredThis_ = true;
}

// Sorts a datagram by its head, and anything that is neither a command frame nor a marker command
// is dropped without a reply. The kind of device then decides which commands it understands.
void DeviceEmulator::Handle(const std::vector<uint8_t>& d, const sockaddr_in& from)
{
    const bool commandFrame = d.size() >= 22 && StartsWith(d, kCommandSet, 21) && d[21] == 0x01;
    // The two bytes after the marker are the command and the unit, so at least eight bytes are
    // needed before they and the tail can be read.
    const bool marker = d.size() >= 8 && StartsWith(d, kMarker, 6);

    if (commandFrame) {
        if (kind_ != Kind::IpRemultiplexer)
            return; // the ASI family does not speak command frames
        int status = -1; // payload of block 0x03; -1 = none
        bool reset = false;
        std::vector<uint8_t> readAnswer; // answer of a read command (E0 04, 14, 25)
        {
            // Held over the whole block list, so that a test does not see a frame half applied,
            // and released before any reply is built or sent.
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
                // Lower port first. Example: 04 00 07 FF sets the range 1024 to 2047. The status
                // answer reports the two in the opposite order.
                case 0x43:
                    if (b.Payload.size() == 4) {
                        ip_.PortLower = static_cast<uint16_t>((b.Payload[0] << 8) | b.Payload[1]);
                        ip_.PortUpper = static_cast<uint16_t>((b.Payload[2] << 8) | b.Payload[3]);
                    }
                    break;
                // If the block occurs more than once, the last valid one decides the reply.
                case 0x03:
                    if (b.Payload.size() == 1)
                        status = b.Payload[0];
                    break;
                case 0x07:
                    if (b.Payload.size() == 33)
                        ip_.Stamp = b.Payload;
                    break;
                case 0x40: // output clock: output number, Hz (output 0: the capture's sender)
                    if (b.Payload.size() == 5 && b.Payload[0] >= 1 && b.Payload[0] <= 4)
                        ip_.Nco[b.Payload[0] - 1] = Get32(b.Payload, 1);
                    break;
                // The payload is offered to both handlers. Their command numbers do not overlap,
                // so at most one of them acts on it.
                case 0xE0:
                    ProgrammingUnit(ip_, b.Payload);
                    ProgrammingMemory(b.Payload, d, readAnswer);
                    break;
                default:
                    break;
                }
            }
            // A reset counts once per frame, however many such blocks it holds. The other blocks
            // have been applied by then, and the frame gets no reply.
            if (reset)
                ++resets_;
        }
        if (reset)
            return;
        // A read answer takes the place of the status reply or acknowledgement, even when block
        // 0x03 is present. With several reads in one frame, the last one is sent.
        if (!readAnswer.empty()) {
            Answer(readAnswer, from);
            return;
        }
        if (status < 0)
            return;
        if (status == 0x01) {
            Answer(IpStatusAnswer(d), from);
        } else {
            // Short acknowledgement: the head, block 0xFE echoing the first command.
            std::vector<uint8_t> a(d.begin(), d.begin() + 22);
            // Example: a frame whose first block is 0x42 is acknowledged with FE 00 01 42 after
            // the head.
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
    // Tested before the kind, so each kind of device counts this reset. Only the start of the text
    // has to match, and the unit byte is not looked at.
    if (command == 0xFF && tail.rfind(" Reset RQZ", 0) == 0) {
        std::lock_guard<std::mutex> lk(m_);
        ++resets_;
        return;
    }
    if (kind_ == Kind::IpRemultiplexer)
        return;
    // The specific handlers must come before the general acknowledgement at the end, which would
    // otherwise answer their commands.
    if (kind_ == Kind::AsiRemultiplexer && AsiProgramming(d, from))
        return;
    if (kind_ == Kind::Multiformat && Asi6Programming(d, from))
        return;
    if (kind_ == Kind::AsiRemultiplexer) {
        std::vector<uint8_t> step = AsiStepAnswer(command, unit, tail);
        // An empty vector means that the text was not one of the step requests, and the search
        // goes on.
        if (!step.empty()) {
            Answer(step, from);
            return;
        }
    }
    if (command == 0x00 && unit == 0x00 && tail == " Send ACK ") {
        AsiState a;
        uint16_t type, serial;
        {
            std::lock_guard<std::mutex> lk(m_);
            a = asi_;
            type = kind_ == Kind::Multiformat ? asi6_.Type : asi_.Type;
            // The identity answer has room for 16 bits of the serial number, so the longer one is
            // cut to its low half.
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

// Builds the long status frame from ip_ at fixed offsets, taking m_ itself. AnswerSize can make
// the frame shorter than the highest offsets; fields past the end are then left out.
std::vector<uint8_t> DeviceEmulator::IpStatusAnswer(const std::vector<uint8_t>& request)
{
    std::lock_guard<std::mutex> lk(m_);
    const IpState& s = ip_;
    // The minimum of 30 covers the head and the block header, which are written without a bounds
    // check.
    std::vector<uint8_t> a(s.AnswerSize < 30 ? 30 : s.AnswerSize, 0);
    std::memcpy(a.data(), request.data(), 22);
    a[22] = 0xFE;
    // The length excludes the 22-byte head and the 3-byte block header, so a frame of 30 bytes
    // announces 5.
    Put16(a, 23, static_cast<uint32_t>(a.size() - 25));
    // All later fields go through this check byte by byte, so a field that straddles the end is
    // written in part.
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
    const auto now = std::chrono::steady_clock::now();
    // An erase in progress is added to the bits the test has set. Nothing is stored, so the busy
    // bit goes away by itself once the time has passed.
    uint8_t pidStates = s.PidFilterStates;
    for (int k = 0; k < 4; ++k)
        if (now < s.Memory.PidBusyUntil[k])
            pidStates = static_cast<uint8_t>(pidStates | (1u << k));
    put8(544, pidStates);
    put16(545, s.TsPortOffset);
    put16(547, s.IgmpStreams);
    put16(549, s.AllStreams);
    for (int n = 1; n <= 4; ++n) {
        // Output 1 starts at 583 and output 4 at 652.
        size_t base = 560 + 23 * n;
        put8(base, static_cast<uint8_t>(s.PsiStates[n - 1] | (now < s.Memory.PsiBusyUntil[n - 1] ? 1 : 0)));
        put8(base + 1, s.OutputFlags[n - 1]);
        put16(base + 2, s.PllDivider[n - 1]);
        put32(base + 4, s.PllWord[n - 1]);
    }
    put8(726, s.PcrBits);
    auto put24 = [&](size_t off, uint32_t v) { put8(off, static_cast<uint8_t>(v >> 16)); put16(off + 1, v); };
    put8(33, s.LockByte);
    put8(40, s.LinkByte);
    put8(41, s.MacModeByte);
    for (int i = 0; i < 6; ++i) {
        put8(42 + i, s.Mac[i]);
        put8(265 + i, s.SwitchMac[i]);
    }
    put8(264, s.IgmpSwitchByte);
    for (int i = 0; i < 4; ++i)
        put8(283 + i, s.SwitchIp[i]);
    put24(552, s.PortFilterPackets);
    for (int n = 1; n <= 4; ++n) {
        // The front part of the same 23-byte records as above: for output 1 it covers 568 to 582,
        // and the state byte follows at 583.
        const size_t b = 568 + 23 * (n - 1);
        put24(b + 0, s.SdramInput[n - 1] & 0xFFFFF);
        // The amount has 20 bits, which leaves the top four of the 24 for flags. Example: amount
        // 0x12345 with flags 0xA0 gives A1 23 45.
        put24(b + 3, (s.SdramAmount[n - 1] & 0xFFFFF) | (static_cast<uint32_t>(s.Flags0[n - 1] & 0xF0) << 16));
        put24(b + 6, s.SdramSize[n - 1] & 0xFFFFF);
        put24(b + 9, s.FreeSpace[n - 1] & 0xFFFFF);
        put24(b + 12, s.PsiRate[n - 1] & 0xFFFFF);
        put16(664 + 16 * (n - 1), s.PcrPids[n - 1]);
        put8(668 + 16 * (n - 1), s.PcrRestarts[n - 1]);
    }
    // The inserter table of each output: flags (bit 7 on, bits 0 and 1 the
    // 17th bits of the start and stop blocks), start and stop blocks.
    for (int n = 1; n <= 4; ++n)
        for (int k = 1; k <= 12; ++k) {
            const IpInserterArea& r = s.Memory.Inserters[n - 1][k - 1];
            // Twelve entries of five bytes fill the 60 bytes of an output. The table runs from 790
            // to 1029.
            const size_t at = 730 + 60 * static_cast<size_t>(n) + 5 * static_cast<size_t>(k - 1);
            // Example: an area that is on, from block 0x10200 to 0x10300, gives 83 02 00 03 00.
            put8(at, static_cast<uint8_t>((r.On ? 0x80 : 0) | ((r.First >> 16) & 1) | (((r.Last >> 16) & 1) << 1)));
            put16(at + 1, r.First & 0xFFFF);
            put16(at + 3, r.Last & 0xFFFF);
        }
    // The stamp of the last programming: its payload after the 0x80 byte.
    for (size_t i = 1; i < s.Stamp.size() && i <= 32; ++i)
        put8(440 + i, s.Stamp[i]);
    return a;
}

// Works only on its arguments and takes no lock; the caller copies the state under m_ first.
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

// Takes m_ itself and keeps it while Asi6ProgramStatus adds to the buffer, so that function must
// not lock it again.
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
    // The text field is exactly 15 characters, bytes 17 to 31: shorter text is padded with spaces
    // and longer text is cut.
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
    auto put24 = [&](size_t at, uint32_t v) {
        a[at] = static_cast<uint8_t>(v >> 16);
        Put16(a, at + 1, v);
    };
    a[58] = s.PidFilterState;
    a[62] = s.PsiInserterState;
    Put16(a, 64, s.PcrTestPid);
    put24(128, s.SdramInput & 0xFFFFF);
    a[131] = s.SdramState;
    Put16(a, 132, s.SdramUsage);
    put24(134, s.SdramNull & 0xFFFFF);
    put24(137, s.Inserted & 0xFFFFF);
    Put16(a, 141, s.PcrPids);
    // The limit of 33 bytes ends the stamp at byte 103, just before the field at 104.
    for (size_t i = 0; i < s.Stamp.size() && i < 33; ++i)
        a[71 + i] = s.Stamp[i];
    for (size_t i = 0; i < 5; ++i)
        a[168 + i] = s.InserterRecord1[i];
    Asi6ProgramStatus(a);
    return a;
}

// Command, unit and text must all match, trailing spaces included. The answer is 64 bytes, cut to
// 32 for the three "Send ACK" steps; an unknown request gives an empty vector.
std::vector<uint8_t> DeviceEmulator::AsiStepAnswer(uint8_t command, uint8_t unit, const std::string& tag)
{
    std::lock_guard<std::mutex> lk(m_);
    const AsiState& s = asi_;
    std::vector<uint8_t> a(64, 0);
    std::memcpy(a.data(), kMarker, 6);
    a[6] = command;
    a[7] = unit;
    // Five bytes per input, so four records from byte 32 end at 51. A count of 0x0102 is sent as
    // 02 01, while the settings in the ACK steps are big-endian.
    auto record = [&](size_t at, const AsiMuxInput& in) { // little-endian count
        a[at] = static_cast<uint8_t>(in.Count);
        a[at + 1] = static_cast<uint8_t>(in.Count >> 8);
        a[at + 2] = in.Flags;
        a[at + 3] = in.Errors;
        a[at + 4] = in.Losses;
    };
    auto le16 = [&](size_t at, uint16_t v) {
        a[at] = static_cast<uint8_t>(v);
        a[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    if (command == 0x00 && unit == 0x00 && tag == "Send ACK 1") {
        a[9] = s.SettingsByte;
        Put16(a, 16, s.Type);
        Put16(a, 18, s.Serial);
        a[20] = s.ArpByte;
        a[21] = s.MacMode;
        a[22] = s.IpTv ? 0x01 : 0x00;
        a[23] = s.VersionMajor;
        a[24] = s.VersionMinor;
        a.resize(32);
    } else if (command == 0x00 && unit == 0x01 && tag == "Send ACK 2") {
        // The first two dividers take three bytes each and the last two take four. Example:
        // 0x012345 is written as 01, then 23 45.
        a[8] = static_cast<uint8_t>(s.Dividers[0] >> 16);
        Put16(a, 9, s.Dividers[0]);
        a[11] = static_cast<uint8_t>(s.Dividers[1] >> 16);
        Put16(a, 12, s.Dividers[1]);
        Put32(a, 14, s.Dividers[2]);
        Put32(a, 18, s.Dividers[3]);
        a.resize(32);
    } else if (command == 0x00 && unit == 0x02 && tag == "Send ACK 3") {
        for (int i = 0; i < 6; ++i)
            a[8 + i] = s.DestMac[i];
        for (int i = 0; i < 4; ++i)
            a[14 + i] = s.DestIp[i];
        Put16(a, 18, s.DestPort);
        a[20] = s.SendA;
        a[21] = s.SendB;
        a[22] = s.SendC;
        a[23] = s.SenderFormat;
        a.resize(32);
    } else if (command == 0x09 && unit == 0x0F && tag == "Read $0F  ") {
        a[7] = 0x0F;
        a[9] = s.PcrModuleId;
        a[32] = s.PcrByte32;
        le16(33, s.Corrected);
        le16(35, s.Uncorrected);
        le16(37, s.Correct);
        a[39] = s.PcrErrors;
        a[40] = s.PcrLosses;
        for (int i = 0; i < 8; ++i)
            a[41 + i] = s.Stages[i];
    } else if (command == 0x09 && unit == 0x0E && tag == "Read $0E  ") {
        a[9] = s.OutputMuxId;
        for (int k = 0; k < 4; ++k)
            record(32 + 5 * k, s.OutputInputs[k]);
    } else if (command == 0x09 && unit == 0x0C && tag == "Read $0C  ") {
        a[9] = s.InternalMuxId;
        for (int k = 0; k < 4; ++k)
            record(32 + 5 * k, s.InternalInputs[k]);
    } else if (command == 0x09 && unit == 0x0D && tag == "Read $0D  ") {
        a[9] = s.FifoId;
        le16(32, s.FifoRate);
        a[34] = s.FifoFlags;
        a[35] = s.FifoPackets;
    } else {
        return {};
    }
    return a;
}

// Carries out one memory command on ip_.Memory, or fills readAnswer for a read. The reply is not
// sent here because Answer needs the lock that the caller holds.
void DeviceEmulator::ProgrammingMemory(const std::vector<uint8_t>& p, const std::vector<uint8_t>& request,
                                       std::vector<uint8_t>& readAnswer)
{
    // Called with m_ held.
    if (p.empty())
        return;
    IpMemories& mem = ip_.Memory;
    const auto now = std::chrono::steady_clock::now();
    // TimeScale lets a test shorten or stretch the erase times. Working in microseconds keeps
    // fractions: 5 ms at a scale of 0.5 gives 2500.
    auto later = [&](int ms) {
        return now + std::chrono::microseconds(static_cast<int64_t>(ms * mem.TimeScale * 1000.0));
    };
    // A field that lies outside the payload reads as zero.
    auto be16 = [&](size_t at) -> uint32_t { return at + 1 < p.size() ? (p[at] << 8) | p[at + 1] : 0; };
    auto be24 = [&](size_t at) -> uint32_t { return at + 2 < p.size() ? (p[at] << 16) | (p[at + 1] << 8) | p[at + 2] : 0; };
    auto answerHead = [&](uint8_t command, size_t size) {
        std::vector<uint8_t> a(size, 0);
        std::memcpy(a.data(), request.data(), 22);
        a[22] = 0xFE;
        Put16(a, 23, static_cast<uint32_t>(size - 25));
        a[25] = command;
        return a;
    };
    // Bit 0 stands for output 1. A command without this byte gets an empty mask and selects no
    // output.
    const uint8_t mask = p.size() > 1 ? p[1] : 0;
    switch (p[0]) {
    case 0x01: // clear the connection list
        mem.Connections.clear();
        mem.ListClosed = false;
        break;
    case 0x02: // one list entry
        // The last field is at p[32], so exactly 33 bytes are required; an entry of another size
        // is dropped.
        if (p.size() == 0x21) {
            IpConnection c;
            c.Type = p[1];
            c.Address = Get32(p, 14);
            c.Port = static_cast<uint16_t>(be16(18));
            std::memcpy(c.Name.data(), p.data() + 20, 12);
            c.Number = p[32];
            mem.Connections.push_back(c);
        }
        break;
    case 0x03:
        mem.ListClosed = true;
        break;
    case 0x04: { // eight list entries from an index
        // The index counts from 0. Past the end of the list the records stay zero, but both totals
        // are still reported.
        const uint32_t index = be16(1);
        std::vector<uint8_t> a = answerHead(0x04, 297);
        uint32_t igmp = 0;
        for (const IpConnection& c : mem.Connections)
            igmp += c.Type == 1 ? 1 : 0;
        Put16(a, 26, igmp);
        Put16(a, 28, static_cast<uint32_t>(mem.Connections.size()));
        for (uint32_t k = 0; k < 8 && index + k < mem.Connections.size(); ++k) {
            const IpConnection& c = mem.Connections[index + k];
            // Eight records of 32 bytes fill the frame from 41 to 296. A record is laid out like
            // the payload of the write command without its command byte, so the address at p[14]
            // returns at offset 13.
            const size_t at = 41 + 32 * k;
            a[at] = c.Type;
            Put32(a, at + 13, c.Address);
            Put16(a, at + 17, c.Port);
            std::memcpy(a.data() + at + 19, c.Name.data(), 12);
            a[at + 31] = c.Number;
        }
        readAnswer = a;
        break;
    }
    case 0x10:
        if (p.size() == 2)
            ip_.InputFilter = p[1];
        break;
    case 0x11: // one PID filter entry: mask, port, input word, output word
        if (p.size() == 8)
            for (int k = 0; k < 4; ++k)
                if (mask & (1u << k)) {
                    IpPidEntry e {static_cast<uint16_t>(be16(2)), static_cast<uint16_t>(be16(4)),
                                  static_cast<uint16_t>(be16(6))};
                    auto& list = mem.PidFilters[k];
                    bool replaced = false;
                    // A port and input PID pair is kept once: a repeated entry overwrites the old
                    // one. Only the low 13 bits are the PID, so 0x0100 and 0x2100 count as the
                    // same.
                    for (IpPidEntry& x : list)
                        if (x.Port == e.Port && (x.In & 0x1FFF) == (e.In & 0x1FFF)) {
                            x = e;
                            replaced = true;
                        }
                    if (!replaced)
                        list.push_back(e);
                }
        break;
    case 0x12: // erase PID filters
        if (p.size() == 2)
            for (int k = 0; k < 4; ++k)
                if (mask & (1u << k)) {
                    mem.PidFilters[k].clear();
                    // The entries are gone at once; only the busy state lasts. Erasing all four
                    // outputs together has its own duration.
                    mem.PidBusyUntil[k] = later(mask == 0x0F ? mem.EraseAllMs : mem.PidEraseMs);
                }
        break;
    case 0x14: { // fast PID read: mask, port, start PID
        if (p.size() != 6)
            break;
        // A read serves one output, the lowest in the mask: 0x06 gives index 1. The search stops
        // at 3, so an empty mask reads output 4.
        int k = 0;
        while (k < 3 && !(mask & (1u << k)))
            ++k;
        const uint32_t port = be16(2), start = be16(4) & 0x1FFF;
        std::vector<uint8_t> a = answerHead(0x14, 297);
        Put16(a, 26, ip_.TsPortOffset);
        a[28] = ip_.InputFilter;
        uint8_t busy = ip_.PidFilterStates;
        for (int j = 0; j < 4; ++j)
            if (now < mem.PidBusyUntil[j])
                busy = static_cast<uint8_t>(busy | (1u << j));
        a[29] = busy;
        std::map<uint32_t, uint16_t> words;
        bool program = false;
        // Entries with bit 0x2000 in the output word are passed over, so their PIDs read like ones
        // with no entry.
        for (const IpPidEntry& e : mem.PidFilters[k])
            if (e.Port == port && !(e.Out & 0x2000)) {
                words[e.In & 0x1FFF] = e.Out;
                program = true;
            }
        // 128 words of two bytes. Keys are limited to 13 bits, so PIDs counted beyond 0x1FFF find
        // no entry and read 0x2000.
        for (uint32_t i = 0; i < 128; ++i) {
            const uint32_t pid = start + i;
            auto it = words.find(pid);
            uint32_t w = it != words.end() ? it->second : 0x2000;
            // PID 0 is marked with 0x4000 as soon as the port has at least one entry that was not
            // passed over.
            if (pid == 0 && program)
                w |= 0x4000;
            Put16(a, 41 + 2 * i, w);
        }
        readAnswer = a;
        break;
    }
    case 0x15:
        if (p.size() == 3)
            ip_.TsPortOffset = static_cast<uint16_t>(be16(1));
        break;
    case 0x20: // inserter area, on, off
        if (p.size() == 9) {
            const uint8_t b = p[2];
            for (int k = 0; k < 4; ++k) {
                if (!(mask & (1u << k)))
                    continue;
                // The byte holds both the action and the area: 0x40 onwards sets the limits, 0xA0
                // switches on, 0x20 switches off, each for twelve areas. Example: 0xA3 switches on
                // the fourth. Setting limits leaves the on state alone.
                if (b >= 0x40 && b < 0x4C) {
                    mem.Inserters[k][b - 0x40].First = be24(3);
                    mem.Inserters[k][b - 0x40].Last = be24(6);
                } else if (b >= 0xA0 && b < 0xAC) {
                    mem.Inserters[k][b - 0xA0].On = true;
                } else if (b >= 0x20 && b < 0x2C) {
                    mem.Inserters[k][b - 0x20].On = false;
                }
            }
        }
        break;
    case 0x21: // write one block
        // Five bytes of header and 256 of data.
        if (p.size() == 0x105)
            for (int k = 0; k < 4; ++k) {
                if (!(mask & (1u << k)))
                    continue;
                const uint32_t block = be24(2);
                bool inside = false;
                // An area counts here whether it is switched on or not, and both limits belong to
                // it.
                for (const IpInserterArea& r : mem.Inserters[k])
                    inside = inside || (block >= r.First && block <= r.Last);
                // The two counters only record misuse for the test to check; the block is stored
                // all the same. They count per output, so one command with mask 0x03 can add two.
                if (!inside)
                    ++mem.WritesOutsideArea;
                if (mem.PsiBlocks[k].count(block))
                    ++mem.WritesUnerased;
                mem.PsiBlocks[k][block] = std::vector<uint8_t>(p.begin() + 5, p.end());
            }
        break;
    case 0x22: // erase all PSI inserter memory
        if (p.size() == 2)
            for (int k = 0; k < 4; ++k)
                if (mask & (1u << k)) {
                    mem.PsiBlocks[k].clear();
                    mem.PsiBusyUntil[k] = later(mem.EraseAllMs);
                }
        break;
    case 0x23: // erase one sector
        if (p.size() == 3)
            for (int k = 0; k < 4; ++k)
                if (mask & (1u << k)) {
                    // A sector is 512 blocks. Sector 2 covers blocks 1024 to 1535; the upper bound
                    // is excluded, so the next sector is untouched.
                    const uint32_t first = static_cast<uint32_t>(p[2]) * 512;
                    auto& blocks = mem.PsiBlocks[k];
                    blocks.erase(blocks.lower_bound(first), blocks.lower_bound(first + 512));
                    mem.PsiBusyUntil[k] = later(mem.SectorEraseMs);
                }
        break;
    case 0x25: { // read one block
        if (p.size() != 5)
            break;
        int k = 0;
        while (k < 3 && !(mask & (1u << k)))
            ++k;
        std::vector<uint8_t> a = answerHead(0x25, 297);
        auto it = mem.PsiBlocks[k].find(be24(2));
        // Blocks stored by the write command hold exactly 256 bytes, which keeps the index in
        // range.
        for (size_t i = 0; i < 256; ++i)
            a[41 + i] = it != mem.PsiBlocks[k].end() ? it->second[i] : 0xFF; // erased flash
        readAnswer = a;
        break;
    }
    // The output settings commands also end here, since ProgrammingUnit has dealt with them
    // already.
    default:
        break;
    }
}

} // namespace emu
