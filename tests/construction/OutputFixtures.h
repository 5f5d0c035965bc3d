#pragma once
// Outputs built from an analysed stream, as the table creation tests use them:
// the two-program stream an outside muxer (ffmpeg) makes, the output the TS
// constructor makes of chosen services, the editors in automatic mode, the
// packets a PSI program of the ASI remultiplexer plays, and the check that the
// tables decoded by libdvbpsi match the computed TS tree.
#include "construction/ReportFixtures.h"
#include "fixtures/DvbpsiDecode.h"
#include "fixtures/TsFixtures.h"

#include "analysis/SourceTree.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "construction/AsiPrograms.h"
#include "construction/ConstructorActions.h"
#include "construction/EditorCommands.h"
#include "construction/EditorGrids.h"
#include "construction/OutputEdits.h"
#include "construction/TableReport.h"
#include "state/MainState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace outfix {

using Bytes = std::vector<uint8_t>;

inline bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Two programs of two seconds: 11 "Alpha" (provider ProvA) and 12 "Beta"
// (ProvB), each MPEG-2 video and MP2 audio, PMTs from PID 0x1100, streams from
// PID 0x200.
inline std::string TwoProgramCommand(const std::string& file)
{
    return "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
           "-f lavfi -i sine=frequency=440 -t 2 -map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 "
           "-program title=Alpha:program_num=11:st=0:st=1 -program title=Beta:program_num=12:st=2:st=3 "
           "-metadata:p:0 service_provider=ProvA -metadata:p:1 service_provider=ProvB "
           "-mpegts_pmt_start_pid 0x1100 -mpegts_start_pid 0x200 -f mpegts '" +
           file + "'";
}

// The output made of the given services of the source report by the constructor.
inline TMemoryStream ConstructOutput(TMemoryStream& src, const std::vector<uint32_t>& inputItems)
{
    TMemoryStream out = repfix::FreshOutput();
    TConstructorPageUi ui;
    ui.SelectedOutput = 1;
    std::string said;
    ui.Confirm = [](const AnsiString&, int, int) { return true; };
    ui.Notify = [](const AnsiString&, int, int) {};
    ui.Comment = [&said](const AnsiString& t) { said = t; };
    uint32_t slot = 1;
    for (uint32_t item : inputItems) {
        EXPECT_TRUE(AddNewServiceSlot(out, NewServiceIdWord(-1), 1));
        SelectedInputItem = item;
        SelectedOutputItem = (slot++ << 16) | 0x2000;
        EXPECT_TRUE(ApplyConstructorAction(TConstructorMode::Add, out, src, 1, ui).Changed) << said;
    }
    return out;
}

// The editors in automatic mode, service ids from the start id, full
// remapping; the NIT typed in (the stream has none of its own): network name
// "Varnholt" (length 7 read) and one transport stream.
inline TEditorInputs Automatic()
{
    TEditorInputs in;
    in.Pmt.Mode = 0;
    in.Pmt.AutoServiceIds = true;
    in.Pmt.FullRemapping = true;
    in.Nit.Mode = 1;
    in.Nit.Grid = EditorGridLayout("StringGrid4").Cells;
    in.Nit.Grid.SetCell(1, 1, " 9");
    in.Nit.Grid.SetCell(2, 1, "40075661726E686F6C74");
    in.Nit.Grid.SetCell(1, 2, " 0");
    in.Nit.Grid.SetCell(2, 2, " Transport Stream Id: 1   h0001      Original Network Id: 8716   h220C");
    return in;
}

// The packets of a PSI program as the ASI remultiplexer plays them.
inline Bytes PlayedPackets(const TMemoryStream& pgm)
{
    Bytes ts;
    for (int64_t at = 0; at + 188 <= TPsiPgmImage::Written && pgm.At(at) != TPsiPgmImage::EndMark; at += 188) {
        ts.push_back(0x47);
        ts.insert(ts.end(), pgm.Memory() + at + 1, pgm.Memory() + at + 188);
    }
    return ts;
}

// The packets of a PSI inserter program (256-byte slots) in the order played.
inline Bytes SlotPackets(const TMemoryStream& program)
{
    Bytes ts;
    for (int64_t at = 0; at + 256 <= program.Size(); at += 256)
        ts.insert(ts.end(), program.Memory() + at, program.Memory() + at + 188);
    return ts;
}

// The packets of ts that start a section with table_id 0 on PID 0 (a PAT),
// each from its pointer_field on: two that differ are two PATs.
inline std::vector<Bytes> PatStarts(const Bytes& ts)
{
    std::vector<Bytes> found;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint8_t* p = ts.data() + at;
        const unsigned pid = unsigned(p[1] & 0x1F) << 8 | p[2];
        if ((p[1] & 0x40) && pid == 0 && 5u + p[4] < 188 && p[5 + p[4]] == 0x00)
            found.emplace_back(p + 4, p + 188);
    }
    return found;
}

// A NIT section as a packet of ts starts it on PID 16 (read within that packet).
struct NitStart {
    unsigned TableId = 0, SectionLength = 0, NetworkId = 0;
    unsigned NetworkDescriptorsLength = 0, LoopLength = 0;
    bool Whole = false; // both loop lengths present and filling the section before its CRC, the CRC right
};

inline std::vector<NitStart> NitStarts(const Bytes& ts)
{
    std::vector<NitStart> found;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint8_t* p = ts.data() + at;
        if (!(p[1] & 0x40) || (unsigned(p[1] & 0x1F) << 8 | p[2]) != 0x10 || 8u + p[4] > 188)
            continue;
        const uint8_t* s = p + 5 + p[4];
        const size_t room = size_t(p + 188 - s);
        NitStart n;
        n.TableId = s[0];
        n.SectionLength = unsigned(s[1] & 0x0F) << 8 | s[2];
        n.NetworkId = room >= 5 ? unsigned(s[3]) << 8 | s[4] : 0;
        const size_t end = 3 + n.SectionLength; // behind the CRC
        if (n.SectionLength >= 13 && end <= room) {
            n.NetworkDescriptorsLength = unsigned(s[8] & 0x0F) << 8 | s[9];
            const size_t loop = 10 + n.NetworkDescriptorsLength;
            if (loop + 2 <= end - 4) {
                n.LoopLength = unsigned(s[loop] & 0x0F) << 8 | s[loop + 1];
                n.Whole = loop + 2 + n.LoopLength == end - 4 && tsfix::Crc32Mpeg2(s, end) == 0;
            }
        }
        found.push_back(n);
    }
    return found;
}

// Lines of a tree (depth first) whose text starts with prefix.
inline void CollectLines(const std::vector<TTreeLine>& lines, const std::string& prefix,
                         std::vector<std::string>& found)
{
    for (const TTreeLine& l : lines) {
        if (l.Text.rfind(prefix, 0) == 0)
            found.push_back(l.Text);
        CollectLines(l.Children, prefix, found);
    }
}

struct ExpectedService {
    uint16_t id, pmtPid, pcrPid;
    std::vector<std::pair<uint8_t, uint16_t>> streams;
    std::string provider, name;
};

// The services the tables of the report carry, read with libdvbpsi from the
// PAT-PMT packets and the SDT packets, checked against the computed TS tree
// (its three root lines: title, output, TS line).
inline void ExpectTablesMatchTree(const Bytes& patPmt, const Bytes& sdtTs, const std::vector<TTreeLine>& roots,
                                  const TMemoryStream& report, std::vector<ExpectedService>& services)
{
    const dvbdec::Pat pat = dvbdec::DecodePat(patPmt);
    ASSERT_EQ(pat.count, 1);
    ASSERT_EQ(pat.programs.size(), 3u); // the network entry and two services
    EXPECT_EQ(pat.programs[0], (std::pair<uint16_t, uint16_t>{0, 0x10}));
    const dvbdec::Sdt sdt = dvbdec::DecodeSdt(sdtTs);
    ASSERT_EQ(sdt.count, 1);
    ASSERT_EQ(sdt.services.size(), 2u);
    services.clear();
    for (size_t i = 1; i < pat.programs.size(); ++i) {
        const auto [id, pmtPid] = pat.programs[i];
        const dvbdec::Pmt pmt = dvbdec::DecodePmt(patPmt, id, pmtPid);
        ASSERT_EQ(pmt.count, 1) << id;
        ExpectedService s{id, pmtPid, pmt.pcrPid, pmt.streams, "", ""};
        for (const auto& [sid, type, provider, name] : sdt.services)
            if (sid == id) {
                s.provider = provider;
                s.name = name;
            }
        services.push_back(s);
    }
    EXPECT_EQ(sdt.tsId, DwordAt(report, TStreamParameters::TransportStreamId) & 0xFFFF);

    // The computed tree shows each service with its name, PMT PID, PCR and streams.
    ASSERT_GE(roots.size(), 3u);
    const TTreeLine& ts = roots[2];
    EXPECT_EQ(ts.Text, "TS Identifier: " + std::to_string(sdt.tsId));
    std::map<std::string, const TTreeLine*> serviceLines;
    for (const TTreeLine& l : ts.Children)
        if (l.Text.rfind("Service Id: ", 0) == 0)
            serviceLines[l.Text] = &l;
    ASSERT_EQ(serviceLines.size(), services.size());
    for (const ExpectedService& s : services) {
        const std::string text = "Service Id: " + std::to_string(s.id) + "   Service Name: " + s.name;
        ASSERT_TRUE(serviceLines.count(text)) << text;
        const TTreeLine& line = *serviceLines[text];
        ASSERT_GE(line.Children.size(), 2u) << text;
        EXPECT_EQ(line.Children[0].Text.rfind("PMT PID: " + std::to_string(s.pmtPid) + "   Service Type: ", 0), 0u);
        EXPECT_EQ(line.Children[1].Text.rfind("PCR PID: " + std::to_string(s.pcrPid) + "   ", 0), 0u);
        std::vector<uint16_t> shown;
        for (size_t c = 2; c < line.Children.size(); ++c)
            shown.push_back(uint16_t(FirstNumberInText(line.Children[c].Text)));
        std::vector<uint16_t> decoded;
        for (const auto& st : s.streams)
            decoded.push_back(st.second);
        EXPECT_EQ(shown, decoded) << text;
    }
    std::vector<std::string> patLines;
    CollectLines(roots, "Service Identifier: ", patLines);
    for (const ExpectedService& s : services) {
        char hex[64];
        std::snprintf(hex, sizeof hex, "   h%04X           PMT PID: %d   h%04X", s.id, s.pmtPid, s.pmtPid);
        const std::string want = "Service Identifier: " + std::to_string(s.id) + hex;
        EXPECT_NE(std::find(patLines.begin(), patLines.end(), want), patLines.end()) << want;
    }
    // Every stream the PMTs announce is an output PID of the ES table.
    std::vector<std::string> esLines;
    CollectLines(roots, "PID: ", esLines);
    std::set<uint16_t> outputPids;
    for (const std::string& l : esLines)
        outputPids.insert(uint16_t(FirstNumberInText(l)));
    for (const ExpectedService& s : services)
        for (const auto& st : s.streams)
            EXPECT_TRUE(outputPids.count(st.second)) << st.second;
}

} // namespace outfix
