#pragma once
// The computed TS of an output as a tree (TreeView3 of the SDT - NIT editor
// page): what the table editors and compilers made of the output's table
// report: the device settings of the output, every service with its PMT, PCR,
// elementary streams and descriptors, the PAT, PMT, SDT and NIT with source and
// repetition time, every PID with source and data rate, and their sum. Built
// here as plain data (no line names an item: every code is 0); the form turns
// it into the tree.
#include "analysis/SourceTree.h"
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <vector>

// The device settings the tree shows.
struct TComputedTreeSettings {
    int32_t ControllerType = 0;
    int32_t SelectedOutput = 1;
    bool MultiformatSelected = false;
    // OutputReadback of the output (IP remultiplexer).
    int32_t NcoFrequency = 0;
    int32_t PllFrequency = 0;
    uint32_t Flags = 0;       // bit 22 clock from the PLL, bit 23 188-byte packets
    int32_t PcrCorrector = 0; // 0 off
    // ASI remultiplexer: its general settings byte (Tag of Label121) and NCO
    // frequency in Hz (Tag of Edit6).
    int32_t AsiGeneralSettings = 0;
    int32_t AsiNcoFrequency = 0;
};

struct TComputedTree {
    std::vector<TTreeLine> Roots; // title, output line, TS line
    int32_t UnfoldChild = 0;      // child of the TS line unfolded after the build
    uint32_t SdtSectionLength = 0;
};

// Copies each SDT service entry of Report into the PMT cells of the same
// service id (+0x800), and from its service descriptor the service type
// (+0x3C), provider name (+0x2A8) and service name (+0x2F8). Copies are held
// to the room of their fields: an entry to 0x800 bytes and the bytes left in
// the section, a provider name to 75 bytes, a service name to 236 bytes.
// Returns the SDT section length.
uint32_t MergeSdtIntoPmtCells(TMemoryStream& Report);

// Merges the SDT into the PMT cells, then builds the tree.
TComputedTree ShowComputedTSTree(TMemoryStream& TableReport, const TComputedTreeSettings& Settings);
