#pragma once
// The program files of the ASI remultiplexer (QZ-720x) and the page commands
// that change its images without the device: PIDfilt.dpf (the 10000-byte PID
// filter image), PSIpgm.da (the PSI inserter image), PSIinfo.dat (the PSI info
// image, converted to a program image on load), "Enable All PIDs" and "Clear
// PSI Program". Each load reads into a temporary and changes the image only
// when the file could be read; the status line text is returned.
#include "common/Text.h"
#include "construction/AsiPrograms.h"

#include <cstdint>
#include <functional>
#include <string>

class TMemoryStream;

// Most bytes of a .dpf file taken: the image keeps a wrongly sized file's size
// and content, but no more than this of a file far beyond any image.
constexpr int64_t AsiPidFileLimit = 1 << 20;

// Date and time of a day count as the status line shows it.
using TDayCountText = std::function<AnsiString(double)>;
AnsiString DefaultDayCountText(double days);

// ---- PIDfilt.dpf ----
// "Load PID Filter Pgm": file name + " file loaded" (+ "    File Size Error !"
// when the file is not 10000 bytes; the image then keeps the file's size and
// content). A file that cannot be read gives "Cannot open  " + file name and
// leaves the image as it was.
AnsiString LoadAsiPidFilterPgm(const std::string& fileName, TMemoryStream& Image);
// "Save PID Filter Pgm as": size 10000, the save time at 8800, the project name
// (its length modulo 256 at 8500, that many bytes from 8501), the whole image.
// Returns "ASI PID Filter Program saved as  " + name or "Cannot write  " + name.
AnsiString SaveAsiPidFilterPgm(const std::string& fileName, TMemoryStream& Image, const AnsiString& ProjectName,
                               double SaveTime);
// The image as a load writes it before the PID filter load ("\ASI_PGM\PIDfilt.dpf"):
// size 10000, position 0, written whole. False when it cannot be written.
bool WriteAsiPidFilterImage(const std::string& fileName, TMemoryStream& Image, std::string* error = nullptr);

// ---- PSIpgm.da / PSIinfo.dat ----
// "Load PSI Pgm": a file of S bytes (S clamped to 1,050,000) is copied to the
// start of a 1,050,000-byte image of 0xFF. Bytes 219 .. 228 "Tovernalis" mark a
// PSIinfo file: its first 65,280 bytes become PsiInfo and ConvertPsiInfoToPsiPgm
// builds the program image from it.
struct TAsiPsiLoad {
    AnsiString Comment;          // the status line
    bool Loaded = false;
    bool Converted = false;      // a PSIinfo file: Conversion holds the converter's report
    TPsiConversion Conversion;
};
TAsiPsiLoad LoadAsiPsiPgm(const std::string& fileName, TMemoryStream& PsiPgm, TMemoryStream& PsiInfo,
                          const TDayCountText& DateText = DefaultDayCountText);
// "Save PSI Inserter Pgm as": the image written whole.
AnsiString SaveAsiPsiPgm(const std::string& fileName, const TMemoryStream& PsiPgm);

// ---- commands without the device ----
// "Enable All PIDs": the image zeroed (size kept, at least 8192 bytes), op code
// 1 of every input 0x60 (all PIDs pass).
void EnableAllAsiPids(TMemoryStream& Image);
// "Clear PSI Program": 1,048,576 bytes of 0xFF.
void ClearAsiPsiProgram(TMemoryStream& PsiPgm);
