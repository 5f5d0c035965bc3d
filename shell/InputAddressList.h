#pragma once
// The input address list in its INI form: section [Input IP Address List] with
// "IP Address-i", "Port-i", "Enabled-i" (the whole flag word) and "Name-i" for
// i = 1..256, and the [Project] keys of the file. The same keys live in the
// settings file, which is why the reader and writer work on an open INI file.
#include "common/Text.h"
#include "state/MainState.h"

#include <array>
#include <string>
#include <vector>

class TIniFile;

using TInputGrid = std::array<TInGrid, InputListSize + 1>; // [1..256]; entry 0 unused

// Row colours of the input grid.
constexpr uint32_t InputRowEnabledColor = 0x30F090;
constexpr uint32_t InputRowDisabledColor = 0x2090E0;

// The list a missing file gives: 239.123.13.(i-1) on port 56999+i, disabled, unnamed.
TInGrid DefaultInputEntry(int i);

// Writes the 256 entries in the key order IP Address, Port, Enabled, Name.
void WriteInputAddressList(TIniFile& ini, const TInputGrid& grid);
// Reads the 256 entries with the defaults above; a port outside 0..65535 is
// held at the nearer limit. Row colours follow the enabled bit.
void ReadInputAddressList(const TIniFile& ini, TInputGrid& grid);

struct TInputListLoad {
    // False when the file exists but cannot be read (a folder, no permission):
    // nothing else is filled then, and the current list must stay.
    bool Readable = true;
    std::string Why; // why it could not be read, when known
    TInputGrid Grid;
    double Date = 0;           // [Project] "Date"; 0 when missing
    int32_t SelectedIp = 1;    // [Settings] "Selected IP", kept within 1..256
    bool SelectedIpClamped = false;
    std::vector<AnsiString> MemoLines; // the report lines of the load
};

// Saves [Project] ("Project Name", "Date", "TS Report Id") and the list into
// fileName. False with a message in error when the file could not be written.
bool SaveInputAddressList(const std::string& fileName, const TInputGrid& grid, const AnsiString& projectName,
                          int32_t tsReportId, double now, std::string* error = nullptr);

// Reads the list from fileName; a missing file or missing keys give the defaults.
TInputListLoad LoadInputAddressList(const std::string& fileName);

// " Selected IP: <address>   Port: <port in groups of three>"
AnsiString SelectedIpText(const TInGrid& entry);
