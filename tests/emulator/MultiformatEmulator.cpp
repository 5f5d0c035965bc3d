// The multiformat remultiplexer's programming memories: its command frames are
// marker frames "QZ-Net", 0x18, 0x01, "Commands: " whose data is the command
// set identifier, 0x01 and blocks (address, 16-bit big-endian length,
// payload). The programming unit (block 0xE0) erases the PID filter (0x16),
// takes PID filter entries (0x11) and selects the PID filter page that the next
// status answer carries at bytes 776 .. 1031 (0x14); the settings commands
// (0x27 format and clock, 0x28 PLL, block 0x40 NCO, 0x30 PCR corrector, 0x10
// general filter) change what the status answer reports.
#include "DeviceEmulator.h"

#include <cstring>

namespace emu {

namespace {

constexpr size_t HeadSize = 40;
constexpr uint16_t UnsetWord = 0xA000; // an input with entries: PID not passed

uint32_t Get24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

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
            if (address == 0x40 && length >= 5 && p[0] == 0x01) { // NCO of output 1
                asi6_.Nco = (uint32_t(p[1]) << 24) | Get24(p + 2);
                continue;
            }
            if (address != 0xE0 || length < 1)
                continue;
            switch (p[0]) {
            // The general settings, PCR corrector and general filter: what the
            // next status answer reports.
            case 0x27: // 27 01 F
                if (length >= 3)
                    asi6_.OutputFlags = p[2];
                break;
            case 0x28: // 28 01 D1 D0 W3..W0
                if (length >= 8) {
                    asi6_.PllDivider = static_cast<uint16_t>(((p[2] & 0x03) << 8) | p[3]);
                    asi6_.PllWord = (uint32_t(p[4]) << 24) | Get24(p + 5);
                }
                break;
            case 0x30: // 30 P
                if (length >= 2)
                    asi6_.PcrCorrector = p[1] & 0x01;
                break;
            case 0x10: // 10 G0 00 G2 G3
                if (length >= 5)
                    asi6_.GeneralFilter = uint32_t(p[1]) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 24);
                break;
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
                m.PageSelectedLast = true;
                break;
            case 0x20: { // 20 01 b first(3) last(3)
                if (length < 9)
                    break;
                const uint8_t b = p[2];
                const size_t i = b & 0x0F;
                if (i >= 12)
                    break;
                if ((b & 0xF0) == 0x40) {
                    m.Inserters[i].Declared = true;
                    m.Inserters[i].Start = Get24(p + 3);
                    m.Inserters[i].Stop = Get24(p + 6);
                } else if ((b & 0xF0) == 0xA0 || (b & 0xF0) == 0x20) {
                    m.Inserters[i].On = (b & 0xF0) == 0xA0;
                }
                break;
            }
            case 0x23: { // 23 01 sector
                if (length < 3)
                    break;
                const uint32_t first = uint32_t(p[2]) * 512;
                m.Flash.erase(m.Flash.lower_bound(first), m.Flash.lower_bound(first + 512));
                m.SectorErasePollsLeft = m.SectorErasePolls;
                ++m.SectorErases;
                break;
            }
            case 0x21: { // 21 01 block(3) 256 bytes
                if (length < 5 + 256)
                    break;
                std::array<uint8_t, 256> blk {};
                std::copy(p + 5, p + 5 + 256, blk.begin());
                m.Flash[Get24(p + 2)] = blk;
                ++m.BlockWrites;
                if (m.SilentBlockWrites)
                    silent = true;
                break;
            }
            case 0x25: // 25 01 block(3)
                if (length < 5)
                    break;
                m.SelectedBlock = static_cast<int>(Get24(p + 2));
                m.PageSelectedLast = false;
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
    // The answer carries the page or block of the last select from byte 776 on.
    if (a.size() < 1032 && (m.PageInput >= 0 || m.SelectedBlock >= 0))
        a.resize(1032, 0);
    if (m.ErasePollsLeft > 0) {
        a[58] |= 0x01;
        --m.ErasePollsLeft;
    }
    if (m.SectorErasePollsLeft > 0) {
        a[62] |= 0x01;
        --m.SectorErasePollsLeft;
    }
    bool declared = false;
    for (const auto& in : m.Inserters)
        declared = declared || in.Declared;
    if (declared) {
        for (size_t i = 0; i < 12; ++i) {
            const auto& in = m.Inserters[i];
            const size_t r = 168 + 5 * i;
            a[r] = static_cast<uint8_t>((in.On ? 0x80 : 0) | ((in.Start >> 16) & 1) | (((in.Stop >> 16) & 1) << 1));
            a[r + 1] = static_cast<uint8_t>(in.Start >> 8);
            a[r + 2] = static_cast<uint8_t>(in.Start);
            a[r + 3] = static_cast<uint8_t>(in.Stop >> 8);
            a[r + 4] = static_cast<uint8_t>(in.Stop);
        }
    }
    if (a.size() < 1032)
        return;
    if (!m.PageSelectedLast && m.SelectedBlock >= 0) {
        auto f = m.Flash.find(static_cast<uint32_t>(m.SelectedBlock));
        for (size_t i = 0; i < 256; ++i)
            a[776 + i] = f == m.Flash.end() ? 0xFF : f->second[i];
    } else if (m.PageInput >= 0) {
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
