#pragma once
// The output tree of the TS Constructor page as data: the lines that show the
// output TS report of the selected output (name and TS identifier, services
// with PMT, PCR and elementary streams, tables, user-defined tables, every PID
// with its output PID, source PID, source and data rate), each with its image
// indexes and tree item code, and the useful data rate of the output.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <vector>

struct TOutputRecord;

// Where the last build put the PID group line ([0]) and the PAT, PMT group,
// SDT, NIT, CAT, TDT, TOT and BAT lines ([1]..[8]) among the children of the
// output TS line. Elements of tables not shown keep their previous value.
extern std::array<int32_t, 9> OutputTreeIndex;

struct TOutputTreeLine {
    AnsiString Text;
    int32_t Image = 0;
    int32_t SelectedImage = 0;
    uint32_t Code = 0;   // TTreeItemCode
    int32_t Parent = -1; // index of the parent line, -1 for a root line
};

struct TOutputTree {
    std::vector<TOutputTreeLine> Lines;
    int32_t TsLine = -1; // the output TS line (unfolded after a build)

    // Children of a line in order (indexes into Lines).
    std::vector<int32_t> Children(int32_t parent) const;
};

// Builds the tree of Report (an output TS report) for output Output. Work gets
// a copy of the report's TS block (empty when the report holds none);
// OutputTreeIndex is updated.
TOutputTree BuildOutputTSTree(TMemoryStream& Report, TMemoryStream& Work, int32_t Output, bool Multiformat);

struct TUsefulRate {
    AnsiString MaxText; // Label147
    AnsiString SumText; // Label148
    int32_t Max = 0;    // gauge maximum, bit/s
    int32_t Sum = 0;    // gauge progress: the PID records' data rates, bit/s
    uint32_t Color = 0; // gauge colour $BBGGRR
};

// The useful data rate of output n: the maximum its clock and packet size allow
// against the sum of the data rates of its PID records. UsefulText is language
// text 44 ("Useful Data Rate").
TUsefulRate ComputeOutputUsefulRate(int32_t n, const TOutputRecord& R, const TMemoryStream& Report,
                                    const AnsiString& UsefulText);
