// The ASI remultiplexer's programming memories: PID filter blocks of the eight
// inputs (loaded and read per input pair), the PSI inserter flash (erased,
// written and read in 1024-byte chunks), the programming reset, and what the
// general settings set: the output register's control byte and the NCO's
// dividers. Marker frames: "QZ-Net", command, unit, 10-character tag, data.
#include "DeviceEmulator.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace emu {

namespace {

constexpr size_t Chunk = 1024;

// Builds the fixed 18-byte answer head: six marker bytes, command, unit, then the tag. The resize
// pads a short tag with spaces and cuts a longer one.
std::vector<uint8_t> Head(uint8_t command, uint8_t unit, const std::string& tag)
{
    std::string h = "QZ-Net";
    h.push_back(static_cast<char>(command));
    h.push_back(static_cast<char>(unit));
    h += tag;
    h.resize(18, ' ');
    return std::vector<uint8_t>(h.begin(), h.end());
}

// An answer carrying 1024 data bytes at 8 .. 1031.
std::vector<uint8_t> DataAnswer(uint8_t command, uint8_t unit, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> a(8 + Chunk, 0xFF);
    std::memcpy(a.data(), "QZ-Net", 6);
    a[6] = command;
    a[7] = unit;
    // The min keeps data longer than 1024 bytes from running past the answer; shorter data leaves
    // 0xFF at the tail.
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), Chunk)), a.begin() + 8);
    return a;
}

} // namespace

AsiMemory DeviceEmulator::AsiProgram()
{
    std::lock_guard<std::mutex> lk(m_);
    return asiMem_;
}

// Replaces the whole state, including enable flags, chunk counters and recorded tags, not just the
// memory contents.
void DeviceEmulator::SetAsiProgram(const AsiMemory& m)
{
    std::lock_guard<std::mutex> lk(m_);
    asiMem_ = m;
}

// Returns true when the command was recognised, even if no answer goes out; false leaves the
// memory and the tag list unchanged. State changes under m_, but the answer is sent or delayed
// after the lock is released, so a late answer does not block AsiProgram.
bool DeviceEmulator::AsiProgramming(const std::vector<uint8_t>& d, const sockaddr_in& from)
{
    if (d.size() < 18)
        return false;
    const uint8_t command = d[6], unit = d[7];
    const std::string tag(d.begin() + 8, d.begin() + 18);
    const bool data = d.size() >= 18 + Chunk;
    std::vector<uint8_t> answer;
    int lateMs = 0;
    bool held = false;
    {
        std::lock_guard<std::mutex> lk(m_);
        AsiMemory& m = asiMem_;
        auto digit = [&](size_t at) { return tag.size() > at ? tag[at] - '0' : -1; };
        if (command == 0xFF && unit == 0x00 && tag == "_Reset_RQZ") {
            // The reset closes the pairs and both PSI modes but keeps the loaded filter blocks and
            // the flash contents.
            ++m.ProgramResets;
            m.PairEnabled = {};
            m.PsiWriting = m.PsiReading = false;
            if (m.AnswerResets)
                answer = Head(command, unit, tag);
        } else if (command == 0x05 && unit >= 1 && unit <= 4 && tag == "Enable_On" + std::to_string(unit)) {
            m.PairEnabled[unit - 1] = true;
            answer = Head(command, unit, tag);
        } else if (command == 0x04 && tag == "Enable_Off") {
            if (unit >= 1 && unit <= 4)
                m.PairEnabled[unit - 1] = false;
            if (unit == 0x05)
                m.PsiWriting = m.PsiReading = false;
            answer = Head(command, unit, tag);
        } else if (command == 0x08 && unit >= 1 && unit <= 4 && tag.rfind("Load Data", 0) == 0 && data) {
            const int n = digit(9);
            // Inputs 1 and 2 belong to unit 1, 7 and 8 to unit 4; input 5 gives (5 + 1) / 2 = 3.
            // Data for another unit's input or for a pair not enabled is dropped, yet still
            // acknowledged.
            if (n >= 1 && n <= 8 && (n + 1) / 2 == unit && m.PairEnabled[unit - 1])
                m.PidBlocks[static_cast<size_t>(n - 1)].assign(d.begin() + 18, d.begin() + 18 + Chunk);
            answer = Head(command, unit, tag);
        } else if (command == 0x09 && unit >= 1 && unit <= 4 && tag.rfind("Read  PF_", 0) == 0) {
            const int n = digit(9);
            if (n < 1 || n > 8)
                return false;
            // A copy, so the marker byte set below goes into the answer and not into the stored
            // block.
            std::vector<uint8_t> block = m.PidBlocks[static_cast<size_t>(n - 1)];
            if (block.empty()) {
                block.assign(Chunk, 0xFF);
            } else {
                // Op code 2's first byte marks the pair's second input.
                block[2] = (n % 2 == 0) ? 0xFF : 0x00;
            }
            answer = DataAnswer(command, unit, block);
        } else if (command == 0x05 && unit == 0x05 && tag == "Enable_On5") {
            // Enabling the write erases the whole flash and rewinds to chunk 0, so a writer has to
            // send everything again.
            std::fill(m.Psi.begin(), m.Psi.end(), 0xFF);
            ++m.Erases;
            m.PsiWriting = true;
            m.PsiWriteChunk = 0;
            answer = Head(command, unit, tag);
        } else if (command == 0x08 && unit == 0x05 && tag == "Load_Data_" && data) {
            // The frame carries no offset, so arrival order decides the place: chunk 2 fills bytes
            // 2048 to 3071 and needs a flash of at least 3072. Chunks past the end are
            // acknowledged without being stored.
            if (m.PsiWriting && (m.PsiWriteChunk + 1) * Chunk <= m.Psi.size()) {
                std::copy(d.begin() + 18, d.begin() + 18 + Chunk, m.Psi.begin() + m.PsiWriteChunk * Chunk);
                ++m.PsiWriteChunk;
            }
            answer = Head(command, unit, tag);
        } else if (command == 0x05 && unit == 0x0A && tag == "Enable_OnR") {
            m.PsiReading = true;
            m.PsiReadChunk = 0;
            answer = Head(command, unit, tag);
        } else if (command == 0x09 && unit == 0x0A && tag == "Readback_A") {
            // This filler is what the reader gets outside read mode or past the end of the flash.
            std::vector<uint8_t> chunk(Chunk, m.EndlessRead ? 0x22 : 0xFF);
            if (m.PsiReading && (m.PsiReadChunk + 1) * Chunk <= m.Psi.size())
                std::copy(m.Psi.begin() + m.PsiReadChunk * Chunk, m.Psi.begin() + (m.PsiReadChunk + 1) * Chunk,
                          chunk.begin());
            ++m.PsiReadChunk;
            answer = DataAnswer(command, unit, chunk);
        } else if (command == 0x11 && (unit == 0x02 || unit == 0x81) && d.size() == 18 &&
                   std::string(d.begin() + 11, d.end()) == (unit == 0x02 ? "SetO_OR" : "Set_And")) {
            // The output register: OR (unit 02) or AND (unit 81) of its control byte.
            asi_.SettingsByte = unit == 0x02 ? static_cast<uint8_t>(asi_.SettingsByte | d[9])
                                             : static_cast<uint8_t>(asi_.SettingsByte & d[9]);
            answer.assign(d.begin(), d.end());
        } else if (command == 0x12 && unit == 0x00 && d.size() == 28) {
            // The NCO's divider fields, read back in the second diagnostics step.
            auto be = [&](size_t at, int n) {
                // Most significant byte first: 00 01 F4 gives 500.
                uint32_t v = 0;
                for (int i = 0; i < n; ++i)
                    v = (v << 8) | d[at + static_cast<size_t>(i)];
                return v;
            };
            asi_.Dividers = {be(11, 3), be(14, 3), be(17, 4), be(21, 4)};
            answer.assign(d.begin(), d.begin() + 18);
        } else {
            return false;
        }
        m.Tags.push_back(tag);
        // Silence starts with the answer to this very tag and covers the commands after it, though
        // their effects on the memory still happen.
        if (!m.SilentFromTag.empty() && tag == m.SilentFromTag)
            m.Silenced = true;
        if (m.Silenced)
            answer.clear();
        if (!m.LateTag.empty() && tag == m.LateTag)
            lateMs = m.LateMs;
        held = !answer.empty() && !m.HeldTag.empty() && tag == m.HeldTag;
        if (held)
            held_.push_back({answer, from});
    }
    // Holding wins over lateness: when both tags match, the answer stays queued in held_ and the
    // delay is skipped.
    if (held) {
        NotAnsweringInTime();
        return true;
    }
    if (lateMs > 0) {
        NotAnsweringInTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
    }
    if (!answer.empty())
        Answer(answer, from);
    return true;
}

} // namespace emu
