#pragma once
// The programming memories of the ASI remultiplexer (QZ-720x) and of the
// multiformat remultiplexer (QZ-7206) in the emulator, and the faults the
// programming tests give them. AsiEmulator.cpp and MultiformatEmulator.cpp
// answer the programming frames from these memories, built from the frame
// layouts alone.
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct AsiMemory {
    // PID filter blocks of inputs 1..8 (1024 bytes each); empty: never loaded
    // (reads back as 0xFF).
    std::array<std::vector<uint8_t>, 8> PidBlocks {};
    std::array<bool, 4> PairEnabled {};   // "Enable_On1..4" seen, "Enable_Off" not yet
    std::vector<uint8_t> Psi = std::vector<uint8_t>(1024 * 1024, 0xFF); // PSI inserter flash
    bool PsiWriting = false;              // after "Enable_On5" (erase)
    size_t PsiWriteChunk = 0;
    bool PsiReading = false;              // after "Enable_OnR"
    size_t PsiReadChunk = 0;
    bool EndlessRead = false;             // "Readback_A" past the flash: 0x22 bytes, never empty
    int Erases = 0;
    int ProgramResets = 0;                // "_Reset_RQZ" frames
    bool AnswerResets = true;             // answer "_Reset_RQZ"
    // Faults: from the first frame with this tag on (e.g. "Load Data3") nothing
    // more is answered; the answer to LateTag comes LateMs late; the answer to
    // HeldTag is kept until the test releases it (ReleaseHeld).
    std::string SilentFromTag;
    bool Silenced = false;
    std::string LateTag;
    int LateMs = 0;
    std::string HeldTag;
    std::vector<std::string> Tags;        // tags of the marker frames received
};

struct Asi6Memory {
    // PID filter: output words of inputs 1..6 by input PID; an input without
    // entries reads back as zeros.
    std::array<std::vector<uint16_t>, 6> PidWords {};
    std::array<bool, 6> HasEntries {};
    int ErasePolls = 2;          // status answers that still show the erase running
    int ErasePollsLeft = 0;
    int PidLoads = 0;            // 0x16 sub-commands
    int Entries = 0;             // 0x11 entries received
    int PageInput = -1;          // last 0x14 page select, -1 none
    uint32_t PageStart = 0;
    bool SilentEntries = false;  // entry frames get no answer
    std::vector<uint8_t> LastStamp;

    // PSI inserters: areas (0x20 with 0x40 + i), switches (0xA0 / 0x20 + i),
    // flash of 256-byte blocks (absent: erased, 0xFF), sectors of 512 blocks.
    struct Inserter {
        bool On = false;
        bool Declared = false;
        uint32_t Start = 0, Stop = 0;
    };
    std::array<Inserter, 12> Inserters {};
    std::map<uint32_t, std::array<uint8_t, 256>> Flash;
    int SectorErasePolls = 1;    // status answers that still show a sector erase running
    int SectorErasePollsLeft = 0;
    int SectorErases = 0;
    int BlockWrites = 0;
    bool SilentBlockWrites = false;
    int SelectedBlock = -1;      // last 0x25 select, -1 none
    bool PageSelectedLast = false;
};

} // namespace emu
