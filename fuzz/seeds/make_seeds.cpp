// Writes the seed corpus of every harness, made by the test fixture builders:
//   fuzz_seeds <folder>   gives <folder>/<harness>/seed-<n>
// Each seed starts with the option bytes its harness reads first. Streams no
// one here wrote (ffmpeg's muxer) are added by scripts/fuzz.sh.
#include "construction/ReportFixtures.h"
#include "fixtures/ProgramFileFixtures.h"
#include "fixtures/ReportBuilder.h"
#include "fixtures/TsFixtures.h"
#include "FuzzSupport.h"

#include "analysis/ReportStore.h"
#include "construction/AsiPrograms.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorCommands.h"
#include "construction/PsiInserter.h"
#include "device/asi/AsiProgramFiles.h"
#include "device/ip/IpProgramFiles.h"
#include "shell/Settings.h"

#include <cstring>
#include <iostream>
#include <map>

namespace {

using tsfix::Bytes;
namespace fs = std::filesystem;

// Set once in main before the seed functions run, because Seed() builds its folders beneath it.
fs::path Root;

// Writes the option bytes followed directly by the body, the layout in which a harness reads its
// input. Numbers run per harness from 1 in call order, so a call added in the middle renumbers the
// seeds of that harness behind it.
void Seed(const std::string& harness, const Bytes& options, const Bytes& body)
{
    static std::map<std::string, int> counts;
    const fs::path folder = Root / harness;
    fs::create_directories(folder);
    Bytes b = options;
    b.insert(b.end(), body.begin(), body.end());
    const std::string name = (folder / ("seed-" + std::to_string(++counts[harness]))).string();
    fuzzing::WriteFile(name, b.data(), b.size());
}

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

void TsAnalysisSeeds()
{
    using tsfix::EveryTableStream;
    const Bytes ts188 = EveryTableStream(188, 2), ts204 = EveryTableStream(204, 2);
    const Bytes frames = tsfix::CaptureFrames(EveryTableStream(188, 4), {.bitRate = 15'000'000});
    for (uint8_t controller = 0; controller < 4; ++controller) {
        // The options are controller, mode, row, input, tick and position. Mode 0x30 sets both
        // bits the harness needs to pass true to AnalyseAndCheck, and leaves the multicast bit
        // clear.
        Seed("fuzz_ts_analysis", {controller, 0x30, 2, 1, 0, 0}, ts188);
        // Mode 0x0B sets the analyzer mode, the multicast flag and the multicast address. Tick
        // 0x81 gives a count of 129000, and position 0x85 puts the sample position 5 * 50 = 250
        // bytes before the end.
        Seed("fuzz_ts_analysis", {controller, 0x0B, 3, 2, 0x81, 0x85}, frames);
    }
    Seed("fuzz_ts_analysis", {3, 0, 0, 0, 0, 0}, ts204);
    Seed("fuzz_ts_analysis", {3, 0, 0, 0, 0, 0}, tsfix::BenignSample(40'000));
    Seed("fuzz_ts_analysis", {3, 0, 0, 0, 0, 0}, tsfix::SectionSearchStress(60'000));
    Seed("fuzz_psi_scanner", {100, 0}, ts188);
    Seed("fuzz_psi_scanner", {7, 3}, EveryTableStream(188, 3));
    Seed("fuzz_capture_frames", {0, 0, 0, 0, 0, 0, 2}, frames);
    Seed("fuzz_capture_frames", {0x10, 0, 0, 0, 0x30, 0, 1}, frames);
    Seed("fuzz_capture_frames", {0, 0, 0, 0, 0, 0, 0}, ts204);
}

// Appends one record as the resealing harness parses it, with the size high byte first: 300 bytes
// give 1 and 44. The harness takes the size modulo 1500, so a section of 1500 bytes or more would
// be cut and its remainder read as the next records.
void Record(Bytes& out, uint8_t pid, uint8_t flags, const Bytes& section)
{
    out.push_back(pid);
    out.push_back(flags);
    out.push_back(static_cast<uint8_t>(section.size() >> 8));
    out.push_back(static_cast<uint8_t>(section.size()));
    out.insert(out.end(), section.begin(), section.end());
}

// Builds one seed with a record for every kind of table and one small seed for repeated entries.
// The flags of each record choose how the harness reseals and writes its section.
void ResealedSeeds()
{
    using namespace tsfix;
    // PID choices: 0 PAT, 1 CAT, 2 NIT, 3 SDT/BAT, 4 EIT, 5 TDT/TOT, 6 and 7 PMTs.
    const EveryTable t = EveryTableSections();
    Bytes all;
    Record(all, 0, 0, t.pat);
    Record(all, 6, 0, t.pmt101);
    Record(all, 7, 0, t.pmt102);
    for (const Bytes& s : t.sdt)
        Record(all, 3, 0, s);
    Record(all, 2, 0, t.nit);
    Record(all, 1, 0, t.cat);
    // Flag 1 passes the section through as it is. A TDT has no CRC, and resealing its declared
    // length of 5 would write one over bytes 4 to 7, which belong to the time.
    Record(all, 5, 1, t.tdt);
    Record(all, 5, 0, t.tot);
    // Flag 0x80 on a single record turns on saving and reloading for the whole stream.
    Record(all, 3, 0x80, t.bat);
    // Flag 8 adds 1 + (8 >> 4) = 1 null packet behind this section.
    Record(all, 4, 8, t.eit);
    Seed("fuzz_ts_resealed", {}, all);
    Bytes pat;
    // Program 1 is listed twice with the same PID, to reach the handling of duplicates. Flag 2
    // makes the harness rewrite the declared length from the section's own size.
    Record(pat, 0, 2, Pat({.transportStreamId = 1, .programs = {{1, 0x100}, {1, 0x100}, {2, 0x200}}}));
    // Flag 4 hands the PMT to the writer twice in one call. PID choice 6 is 0x100, the PID the PAT
    // above gives for program 1.
    Record(pat, 6, 4, Pmt({.programNumber = 1, .pcrPid = 0x101, .streams = {{0x02, 0x101, {}}}}));
    Seed("fuzz_ts_resealed", {}, pat);
}

void ReportSeeds()
{
    using namespace srcfix;
    const Bytes three = MakeSourceReport({SimpleIpReport(), RichReport(), FileReport()}).Bytes();
    const Bytes one = MakeSourceReport({SimpleIpReport(2, 20)}).Bytes();
    Seed("fuzz_report_files", {}, three);
    Seed("fuzz_report_files", {}, one);
    // The first byte indexes the harness's list of positions and an odd second byte damages the
    // block. So this seed inserts a sound block at 2, the next appends a damaged one, and the
    // third asks for position 4 in a report built from no blocks.
    Seed("fuzz_report_store", {1, 0}, three);
    Seed("fuzz_report_store", {3, 1}, one);
    Seed("fuzz_report_store", {2, 0}, MakeSourceReport({}).Bytes());

    TMemoryStream out = repfix::FreshOutput();
    TMemoryStream block = repfix::MakeTsBlock(repfix::TwoServices());
    InsertTSReport(out, block, 1);
    Seed("fuzz_output_report", {0}, out.Bytes());
    Seed("fuzz_output_report", {5}, repfix::FreshOutput(2).Bytes());
}

void ProgramSeeds()
{
    const TMemoryStream p = progfix::PsiProgramSlots();
    const std::string base = fuzzing::TempFile("seed");
    SavePsiProgramFile(base, 4, p, "Project", 45000.0);
    // The save puts the program number into the file names, so the 4 here must match the number
    // passed to it.
    const Bytes doi = fuzzing::ReadFile(base + "4.doi");
    const Bytes ts = fuzzing::ReadFile(base + "4.ts");
    Seed("fuzz_psi_program", {0, 100}, doi);
    Seed("fuzz_psi_program", {0x10, 0}, ts);
    // Puts a 256-byte head in front of the stream, so that its first packet starts at offset 256
    // instead of 0.
    Bytes headed(256, 0x20);
    headed[0] = 'C';
    headed.insert(headed.end(), ts.begin(), ts.end());
    Seed("fuzz_psi_program", {0, 1}, headed);
}

// The texts mix regular entries with awkward ones: decimal, $ and 0x numbers, a negative id,
// spaces around values, quoted names, a line without a key, a section repeated in other case, and
// a port of 70000, above the 16-bit limit.
void IniSeeds(const fs::path& source)
{
    Seed("fuzz_ini_files", {},
         Of("; Varenholt settings\r\n[General]\r\nLanguage=English\r\nDeviceIp = 192.168.1.20 \r\nCommandPort=$DDED\r\n"
            "Name=\"Head end\"\r\n\r\n[Stream Parameters Output-1]\r\nPAT-Version Number=1\r\n"
            "Start Service Id=0x3E8\r\nNetwork Id=-12\r\nno key line\r\n[general]\r\nLanguage=shadowed\r\n"
            "[Settings]\r\nSelected IP=300\r\n"));
    Seed("fuzz_ini_files", {},
         Of("[Language ini file]\r\nSoftware=SW-7602\r\nLanguage=Deutsch\r\n[General]\r\nS0=Titel\r\nS1=Datei\r\n"
            "S87=ARP\r\nS501=Eins\r\n[Source Analyzer]\r\nS1000=Quelle\r\nS1017=Abfrage\r\n[TS Constructor]\r\n"
            "S2004=Eins\r\n[Quick start]\r\nS1=Zeile eins\r\nS2=Zeile zwei\r\n"));
    Seed("fuzz_ini_files", {},
         Of("[Project]\r\nProject Name=Head end\r\nDate=17.12.2026 08:00:00\r\nTS Report Id=9\r\n"
            "[Input IP Address List]\r\nIP Address-1=239.1.2.3\r\nPort-1=57001\r\nEnabled-1=1\r\nName-1=News\r\n"
            "IP Address-2=10.0.0.2\r\nPort-2=70000\r\nEnabled-2=-1\r\nName-2=\"Quoted\"\r\n"
            "IP Address-256= 239.0.0.1 \r\nPort-256=$FFFF\r\n[Settings]\r\nSelected IP=0\r\n"));
    // The file is optional. Without it this seed is left out silently and the saved settings below
    // become seed-4 instead of seed-5.
    const fs::path settings = source / "defaults" / "Settings" / "DO7602d.ini";
    if (fs::exists(settings))
        Seed("fuzz_ini_files", {}, fuzzing::ReadFile(settings.string()));
    // The settings as a save writes them, with values off their defaults.
    TSettings s = DefaultSettings();
    s.ControllerType = 2;
    s.MultiformatSelected = true;
    s.SelectedOutput = 3;
    s.InGrid[1] = {"239.1.2.3", "News", 57001, 0x00FF00, 1};
    s.OutputSettings[2] = {5000000, 6000000, OutputClockPll | OutputPackets188};
    // Going through the real save keeps this seed in step with the format the program writes, as
    // the file is read back unchanged.
    const std::string saved = fuzzing::TempFile("settings.ini");
    SaveSettingsFile(saved, s, 45000.5);
    Seed("fuzz_ini_files", {}, fuzzing::ReadFile(saved));
}

// The files of the reports the program keeps under its folder; the option
// byte names the file.
void ProgramReportSeeds()
{
    const Bytes table = progfix::EditedTableReport().Bytes();
    Seed("fuzz_program_report_files", {0}, repfix::FreshOutput().Bytes());
    Seed("fuzz_program_report_files", {4}, srcfix::MakeSourceReport({srcfix::SimpleIpReport(2, 20)}).Bytes());
    Seed("fuzz_program_report_files", {5}, table);
    Seed("fuzz_program_report_files", {8}, table);
    Seed("fuzz_table_report_files", {0}, table);
    // 3 | 4 is 7: bits 0 and 1 ask for the hexadecimal grid and a creation run, and the bits above
    // them choose PAT row 1.
    Seed("fuzz_table_report_files", {3 | 4}, table);
    TMemoryStream fresh;
    InitTableReport(fresh, 2, "Fresh", 45000.5);
    Seed("fuzz_table_report_files", {1}, fresh.Bytes());
}

void IpProgramSeeds()
{
    TMemoryStream list;
    for (uint32_t k = 1; k <= 3; ++k) {
        TMemoryStream e(20);
        // Entries 1 and 2 get 0xEF010101 and 0xEF010102, the third 0x0A000001. With the high byte
        // as first octet, that is two multicast addresses and one unicast address.
        SetDwordAt(e, TIpConnectionList::Address, k == 3 ? 0x0A000001u : 0xEF010100u + k);
        SetDwordAt(e, TIpConnectionList::PortWord, 57000 + k);
        std::memcpy(e.Memory() + TIpConnectionList::Name, "Stream name ", 12);
        AddIPConnection(e, list);
    }
    AnsiString comment;
    const std::string ini = fuzzing::TempFile("Connect.ini");
    SaveIPConnectionList(ini, list, 45000.5, comment);
    Seed("fuzz_ip_program_files", {1}, fuzzing::ReadFile(ini));

    // The stream starts at the size of the head, so that the entries are added behind it.
    TMemoryStream program(TPidFilterProgram::FirstEntry);
    for (uint32_t pid = 0x100; pid < 0x108; ++pid)
        AddPIDFilterEntry(pid, pid + 0x100, 57001, program);
    const std::string dpi = fuzzing::TempFile("PIDfilt1.dpi");
    SavePidFilterProgramFile(program, dpi, 1, "Project", 45000.5, comment);
    // The file must be read here, because the second program is saved to the same path below.
    Seed("fuzz_ip_program_files", {2}, fuzzing::ReadFile(dpi));
    TMemoryStream fromReport;
    // Both calls work on the same stream, so the saved program is what the second build makes of
    // the first one's result.
    BuildPIDFilterProgram(progfix::EditedTableReport(), fromReport, true, false);
    BuildPIDFilterProgram(progfix::EditedTableReport(), fromReport, false, true);
    SavePidFilterProgramFile(fromReport, dpi, 2, "Report", 45000.5, comment);
    Seed("fuzz_ip_program_files", {3}, fuzzing::ReadFile(dpi));
}

void AsiProgramSeeds(const fs::path& source)
{
    TMemoryStream report = progfix::EditedTableReport();
    TMemoryStream pid;
    BuildAsiPidFilterProgram(report, pid);
    const std::string dpf = fuzzing::TempFile("PIDfilt.dpf");
    SaveAsiPidFilterFile(dpf, pid, "Project", 45000.5);
    Seed("fuzz_asi_program_files", {0}, fuzzing::ReadFile(dpf));

    TMemoryStream info, pgm;
    BuildAsiPsiProgram(report, info, pgm);
    // The head is stamped before the save, so the file on disk carries it.
    StampPsiInfoHead(info, 45000.5);
    const std::string infoFile = fuzzing::TempFile("PSIinfo.dat");
    info.SaveToFile(infoFile);
    // The same bytes are stored under option 1 and option 2, so that both paths start from a
    // well-formed body.
    for (uint8_t path = 1; path <= 2; ++path)
        Seed("fuzz_asi_program_files", {path}, fuzzing::ReadFile(infoFile));
    // The program's first 64 records (the rest of a file reads as the end mark).
    Bytes program(pgm.Bytes().begin(), pgm.Bytes().begin() + 64 * TPsiPgmImage::RecordSize);
    for (uint8_t path = 1; path <= 2; ++path)
        Seed("fuzz_asi_program_files", {path}, program);
    // A short PSIinfo.dat whose missing records, filled on load, all count as
    // inserted: once the converter's slowest input.
    const fs::path slow = source / "tests" / "fixtures" / "files" / "asi-psiinfo-slow.dat";
    // As the last seed of its harness, it can be missing without changing the numbers of the
    // others.
    if (fs::exists(slow))
        Seed("fuzz_asi_program_files", {1}, fuzzing::ReadFile(slow.string()));
}

// Lays the answers out byte by byte in zero-filled buffers, so every field not set here reads as
// 0. The texts are copied without a terminator, which makes the lengths given to memcpy part of
// the layout.
void AnswerSeeds()
{
    Bytes ip(727, 0);
    std::memcpy(ip.data(), "HBLink", 6);
    ip[25] = 1;
    ip[26] = 5;
    ip[129] = 30;
    ip[544] = 0x05;
    ip[583] = 1;
    Seed("fuzz_device_answers", {0x80, 0, 0}, ip);
    Seed("fuzz_device_answers", {0x01, 0x00, 0}, ip);
    Bytes asi(145, 0);
    std::memcpy(asi.data(), "QZ-Net", 6);
    asi[8] = 'E';
    asi[9] = 26;
    // The name is padded with spaces to 15 characters and fills bytes 10 to 24.
    std::memcpy(asi.data() + 10, "Multiformat    ", 15);
    Seed("fuzz_device_answers", {0x80, 0, 0}, asi);
    Bytes identity(25, 0);
    std::memcpy(identity.data(), "QZ-Net", 6);
    identity[20] = 0x13;
    Seed("fuzz_device_answers", {0x80, 0, 0}, identity);
    // A page of the connection list: 10 entries, 8 on this page.
    Bytes page(300, 0);
    std::memcpy(page.data(), "HBLink", 6);
    page[22] = 0xFE;
    page[25] = 0x04;
    page[27] = 2;
    page[29] = 10;
    for (int e = 0; e < 8; ++e) {
        // Entries are 32 bytes apart from offset 41. The eighth starts at 265 and ends before 297,
        // inside the 300-byte page; a ninth would run past it.
        const size_t p = 41 + 32 * static_cast<size_t>(e);
        page[p] = static_cast<uint8_t>(e & 1);
        page[p + 13] = 239;
        page[p + 16] = static_cast<uint8_t>(e);
        page[p + 17] = 0xDE;
        page[p + 18] = static_cast<uint8_t>(e);
        std::memcpy(page.data() + p + 19, "Stream name ", 12);
    }
    Seed("fuzz_device_answers", {0x80, 0, 0}, page);
    // The same page again, differing only in the third option byte.
    Seed("fuzz_device_answers", {0x80, 0, 8}, page);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: fuzz_seeds <folder> [source folder]\n";
        return 2;
    }
    // Must come before the first seed function, or the folders would be created relative to an
    // empty root.
    Root = argv[1];
    TsAnalysisSeeds();
    ResealedSeeds();
    ReportSeeds();
    ProgramSeeds();
    // The source folder is needed only for the optional files, so by default they are found when
    // the program runs from that folder.
    const fs::path source = argc > 2 ? fs::path(argv[2]) : fs::path(".");
    IniSeeds(source);
    ProgramReportSeeds();
    IpProgramSeeds();
    AsiProgramSeeds(source);
    AnswerSeeds();
    return 0;
}
