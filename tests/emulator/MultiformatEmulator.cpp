// The multiformat remultiplexer's programming memories: its command frames are
// marker frames "QZ-Net", 0x18, 0x01, "Commands: " whose data is the command
// set identifier, 0x01 and blocks (address, 16-bit big-endian length,
// payload). The programming unit (block 0xE0) erases the PID filter (0x16),
// takes PID filter entries (0x11) and selects the PID filter page that the next
// status answer carries at bytes 776 .. 1031 (0x14).
#include "DeviceEmulator.h"

#include <cstring>

namespace emu {

namespace {

constexpr size_t HeadSize = 40;
constexpr uint16_t UnsetWord = 0xA000; // an input with entries: PID not passed

} // namespace

Asi6Memory DeviceEmulator::Asi6Program()
{
    std::lock_guard<std::mutex> lk(m_);
    return asi6Mem_;
}

void DeviceEmulator::SetAsi6Program(const Asi6Memory& m)
{
    std::lock_guard<std::mutex> lk(m_);
    asi6Mem_ = m;
}

bool DeviceEmulator::Asi6Programming(const std::vector<uint8_t>& d, const sockaddr_in& from)
{
    if (d.size() < HeadSize || d[6] != 0x18 || d[7] != 0x01 || std::memcmp(d.data() + 8, "Commands: ", 10) != 0 ||
        std::memcmp(d.data() + 18, "HBLink_Tovernalis-Net", 21) != 0 || d[39] != 0x01)
        return false;
    bool silent = false;
    {
        std::lock_guard<std::mutex> lk(m_);
        Asi6Memory& m = asi6Mem_;
        size_t at = HeadSize;
        while (at + 3 <= d.size()) {
            const uint8_t address = d[at];
            const size_t length = (size_t(d[at + 1]) << 8) | d[at + 2];
            if (at + 3 + length > d.size())
                break; // a truncated block ends the frame
            const uint8_t* p = d.data() + at + 3;
            at += 3 + length;
            if (address == 0x07) {
                m.LastStamp.assign(p, p + length);
                continue;
            }
            if (address != 0xE0 || length < 1)
                continue;
            switch (p[0]) {
            case 0x16: // PID filter erase
                for (auto& w : m.PidWords)
                    w.clear();
                m.HasEntries = {};
                m.ErasePollsLeft = m.ErasePolls;
                ++m.PidLoads;
                break;
            case 0x11: { // 11 01 00 index, input word, output word
                if (length < 8)
                    break;
                const size_t index = p[3];
                const uint32_t inPid = ((uint32_t(p[4]) << 8) | p[5]) & 0x1FFF;
                const uint16_t out = static_cast<uint16_t>((p[6] << 8) | p[7]);
                ++m.Entries;
                if (m.SilentEntries)
                    silent = true;
                if (index >= 6)
                    break;
                if (inPid == 0 && (out & 0x1FFF) == 0x1FFF)
                    break; // the closing entry of an input without entries
                if (m.PidWords[index].empty())
                    m.PidWords[index].assign(8192, UnsetWord);
                m.PidWords[index][inPid] = out;
                m.HasEntries[index] = true;
                break;
            }
            case 0x14: // 14 01 00 page, start PID
                if (length < 6)
                    break;
                m.PageInput = p[3];
                m.PageStart = ((uint32_t(p[4]) & 0x1F) << 8) | p[5];
                break;
            default:
                break;
            }
        }
    }
    if (!silent) {
        std::vector<uint8_t> ack(d.begin(), d.begin() + 18);
        Answer(ack, from);
    }
    return true;
}

void DeviceEmulator::Asi6ProgramStatus(std::vector<uint8_t>& a)
{
    // Called with the lock held.
    Asi6Memory& m = asi6Mem_;
    if (a.size() < 1032)
        a.resize(1032, 0);
    if (m.ErasePollsLeft > 0) {
        a[58] |= 0x01;
        --m.ErasePollsLeft;
    }
    if (m.PageInput >= 0) {
        for (uint32_t k = 0; k < 128; ++k) {
            uint16_t w = 0;
            const uint32_t pid = m.PageStart + k;
            if (m.PageInput < 6 && m.HasEntries[static_cast<size_t>(m.PageInput)] && pid < 8192)
                w = m.PidWords[static_cast<size_t>(m.PageInput)][pid];
            a[776 + 2 * k] = static_cast<uint8_t>(w >> 8);
            a[777 + 2 * k] = static_cast<uint8_t>(w);
        }
    }
}

} // namespace emu
