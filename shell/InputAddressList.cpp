/*
 * Moves the input address list between the grid and an INI file. WriteInputAddressList and
 * ReadInputAddressList handle the numbered keys on an INI object the caller has opened; the save
 * and load functions wrap them with the project keys, the file checks and the report lines. Row
 * colours are not stored but worked out again from the flags on each read.
 */
#include "shell/InputAddressList.h"

#include "common/IniFile.h"
#include "common/StreamHelpers.h"
#include "shell/DateText.h"

#include <filesystem>
#include <fstream>

namespace {
const char* const ListSection = "Input IP Address List";
const char* const ProjectSection = "Project";
}

TInGrid DefaultInputEntry(int i)
{
    TInGrid e;
    e.Address = "239.123.13." + std::to_string(i - 1);
    e.Port = 56999 + i;
    e.Flags = 0;
    e.Color = InputRowDisabledColor;
    return e;
}

void WriteInputAddressList(TIniFile& ini, const TInputGrid& grid)
{
    for (int i = 1; i <= InputListSize; ++i) {
        const TInGrid& e = grid[static_cast<size_t>(i)];
        std::string n = std::to_string(i);
        ini.WriteString(ListSection, "IP Address-" + n, e.Address);
        ini.WriteInteger(ListSection, "Port-" + n, e.Port);
        // The flag word is stored as a signed number, so a set top bit appears as a negative
        // value; the cast in the reader restores the same bits.
        ini.WriteInteger(ListSection, "Enabled-" + n, static_cast<int32_t>(e.Flags));
        ini.WriteString(ListSection, "Name-" + n, e.Name);
    }
}

void ReadInputAddressList(const TIniFile& ini, TInputGrid& grid)
{
    // Clears the unused entry so that nothing from the caller's earlier grid remains in it.
    grid[0] = TInGrid{};
    for (int i = 1; i <= InputListSize; ++i) {
        TInGrid def = DefaultInputEntry(i);
        TInGrid& e = grid[static_cast<size_t>(i)];
        std::string n = std::to_string(i);
        e.Address = ini.ReadString(ListSection, "IP Address-" + n, def.Address);
        e.Port = ClampPort(ini.ReadInteger(ListSection, "Port-" + n, def.Port));
        e.Flags = static_cast<uint32_t>(ini.ReadInteger(ListSection, "Enabled-" + n, 0));
        e.Name = ini.ReadString(ListSection, "Name-" + n, "");
        // Bit 0 alone decides the colour: flags 3 show as enabled, flags 2 as disabled.
        e.Color = (e.Flags & 1) ? InputRowEnabledColor : InputRowDisabledColor;
    }
}

bool SaveInputAddressList(const std::string& fileName, const TInputGrid& grid, const AnsiString& projectName,
                          int32_t tsReportId, double now, std::string* error)
{
    TIniFile ini(fileName);
    ini.WriteString(ProjectSection, "Project Name", projectName);
    ini.WriteString(ProjectSection, "Date", DateTimeToText(now));
    ini.WriteInteger(ProjectSection, "TS Report Id", tsReportId);
    WriteInputAddressList(ini, grid);
    // The result of the whole save is that of UpdateFile.
    return ini.UpdateFile(error);
}

TInputListLoad LoadInputAddressList(const std::string& fileName)
{
    TInputListLoad r;
    std::error_code ec;
    // A missing file passes this test and goes on to the defaults. The regular-file check stands
    // before the trial opening, so a folder or pipe is never opened; the error code keeps the
    // checks from throwing.
    if (std::filesystem::exists(fileName, ec) &&
        (!std::filesystem::is_regular_file(fileName, ec) || !std::ifstream(fileName, std::ios::binary))) {
        r.Readable = false;
        return r;
    }
    TIniFile ini(fileName);
    if (!ini.Readable()) {
        // Its keys would all read as defaults: the list would be lost.
        r.Readable = false;
        r.Why = ini.ReadError();
        return r;
    }
    r.MemoLines = {" ", " Load Input IP Address List from file", " ", " File Name:", " " + fileName, " "};
    r.Date = TextToDateTime(ini.ReadString(ProjectSection, "Date", ""), 0.0);
    r.MemoLines.push_back(" Input IP Address List modified at \t" + DateToText(r.Date) + "     " + TimeToText(r.Date));
    r.MemoLines.push_back(" ");
    ReadInputAddressList(ini, r.Grid);
    // The selection comes from [Settings], a section SaveInputAddressList does not write itself;
    // without the key, entry 1 is selected.
    int32_t stored = ini.ReadInteger("Settings", "Selected IP", 1);
    r.SelectedIp = ClampSelectedIp(stored);
    // Comparing with the stored number shows whether it had to be moved: a stored 0 lies outside
    // 1..256, so the flag becomes true.
    r.SelectedIpClamped = r.SelectedIp != stored;
    return r;
}

AnsiString SelectedIpText(const TInGrid& entry)
{
    // The enabled bit plays no part, so a disabled entry gives the same kind of text.
    return " Selected IP: " + entry.Address + "   Port: " + IntToStrSpaced(entry.Port);
}
