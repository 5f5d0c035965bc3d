#pragma once
// Reads the program association and program map tables out of a transport
// stream as it passes, in pieces of any size, and keeps which program
// carries which elementary-stream PID. The viewer looks at each piece before
// the demultiplexer does, so it can tell the demultiplexer which program to
// start before that program's map reaches it.
//
// Garbled input is skipped: packets are found by their sync byte, sections
// are taken only whole and with a correct CRC, and nothing grows beyond one
// section per PID.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class TPsiScanner {
public:
    // Feeds the next bytes of the stream. Returns true when the PID map
    // changed.
    bool Feed(const uint8_t* Data, size_t Size);
    // Forgets the partial packet and sections (the stream restarts); the map
    // stays.
    void Restart();
    // Forgets everything (another stream).
    void Clear();

    // The program that lists Pid in its map, or -1.
    int ProgramOf(uint16_t Pid) const;
    const std::map<uint16_t, int>& Programs() const { return PidProgram; }

private:
    bool Packet(const uint8_t* P);
    bool Section(uint16_t Pid, const uint8_t* S, size_t Length);

    struct TAssembly {
        std::vector<uint8_t> Bytes;
        bool Active = false;
    };
    std::vector<uint8_t> Partial;        // bytes of a packet cut by the piece's end
    std::map<uint16_t, int> PmtPids;     // PMT PID -> program number
    std::map<uint16_t, TAssembly> Open;  // sections being gathered, by PID
    std::map<uint16_t, int> PidProgram;  // elementary-stream PID -> program number
    std::map<int, std::vector<uint16_t>> ProgramPids;
};
