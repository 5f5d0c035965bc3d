/*
 * Moves text, raw bytes, source records and error counts between memory streams and fixed offsets,
 * and computes where a report's areas lie. Counted texts pass through the two raw-byte helpers,
 * which add the view's base and do the bounds checks. Area and service lookups turn stored
 * block-relative pointers into new views on the same stream, so nothing is copied. Raw writes put
 * the stream position back afterwards.
 */
#include "analysis/ReportImages.h"

#include "common/StreamHelpers.h"

#include <algorithm>
#include <cstring>

AnsiString TImageView::CountedText(int64_t lengthField, int64_t textField, uint32_t maxLength) const
{
    if (!Stream)
        return {};
    uint32_t len = Get(lengthField);
    if (len > maxLength)
        len = maxLength;
    // Sized before the copy, then shrunk to what was read: a stored length of 300 with a limit of
    // 75 and 40 bytes left gives 40 characters.
    AnsiString text(len, '\0');
    const int64_t got = ReadBytes(textField, text.data(), len);
    text.resize(static_cast<size_t>(got));
    return text;
}

void TImageView::SetCountedText(int64_t lengthField, int64_t textField, const AnsiString& text,
                                uint32_t maxLength) const
{
    if (!Stream)
        return;
    const size_t len = std::min<size_t>(text.size(), maxLength);
    // Bytes of a longer earlier text stay behind the new one; only this length marks the end.
    Set(lengthField, static_cast<uint32_t>(len));
    WriteBytes(textField, text.data(), static_cast<int64_t>(len));
}

int64_t TImageView::ReadBytes(int64_t field, void* dest, int64_t count) const
{
    if (!Stream || count <= 0)
        return 0;
    const int64_t at = Base + field;
    if (at < 0 || at >= Stream->Size())
        return 0;
    // The check above keeps this difference positive.
    const int64_t n = std::min(count, Stream->Size() - at);
    std::memcpy(dest, Stream->Memory() + at, static_cast<size_t>(n));
    return n;
}

void TImageView::WriteBytes(int64_t field, const void* src, int64_t count) const
{
    if (!Stream || count <= 0 || Base + field < 0)
        return;
    const int64_t pos = Stream->Position();
    Stream->SetPosition(Base + field);
    Stream->Write(src, count);
    Stream->SetPosition(pos);
}

void TSourceRecord::SetInputName(const AnsiString& name)
{
    // Blanks first, so a short name is padded and no terminator is stored.
    std::memset(NameBytes, ' ', sizeof NameBytes);
    std::memcpy(NameBytes, name.data(), std::min(name.size(), sizeof NameBytes));
}

bool TSourceRecord::ReadFrom(const TMemoryStream& s, int64_t offset)
{
    *this = TSourceRecord();
    if (!InsideStream(s, offset, RecordSize))
        return false;
    AddressValue = DwordAt(s, offset + Address);
    WordValue = DwordAt(s, offset + Word);
    std::memcpy(NameBytes, s.Memory() + offset + Name, sizeof NameBytes);
    return true;
}

void TSourceRecord::WriteTo(TMemoryStream& s, int64_t offset) const
{
    if (offset < 0)
        return;
    SetDwordAt(s, offset + Address, AddressValue);
    SetDwordAt(s, offset + Word, WordValue);
    const int64_t pos = s.Position();
    s.SetPosition(offset + Name);
    s.Write(NameBytes, sizeof NameBytes);
    s.SetPosition(pos);
}

const char* TTsReport::AreaPointerName(int i)
{
    // Order must follow the pointer fields, four bytes apart from PatPointer: index 4 is 0x24,
    // CatPointer.
    static const char* const names[AreaPointerCount] = {"PAT",    "PMT",    "SDT",    "NIT",        "CAT",
                                                         "TDT",    "TOT",    "BAT",    "EIT",        "User Def",
                                                         "User-2", "User-3", "IP Con", "PID Filter", "PAT-PMT",
                                                         "SDT Pgm", "NIT Pgm", "Next Pgm"};
    return (i >= 0 && i < AreaPointerCount) ? names[i] : "";
}

TTableArea TTsReport::Area(int64_t pointerField) const
{
    const uint32_t p = Get(pointerField);
    if (!Stream || p == 0)
        return TTableArea();
    return TTableArea(*Stream, Base + p);
}

TServiceSlot TTsReport::Service(int i) const
{
    const uint32_t p = Get(PmtPointer);
    // Slots count from 1; there is no upper check, so the caller must keep i within the service
    // count.
    if (!Stream || p == 0 || i < 1)
        return TServiceSlot();
    return TServiceSlot(*Stream, Base + p + (i - 1) * TServiceSlot::ServiceSlotSize);
}

// Areas follow one another, so each offset builds on the previous. With n = 1, s = 1, q = 0: Pat
// 0x1800, Pmt 0x2000, Sdt 0x4000, Nit 0x4800, Eit 0x7000, Size 0x8000.
TAreaPlacement AnalysedAreaPlacement(int64_t n, int64_t s, int64_t q)
{
    TAreaPlacement a {};
    constexpr int64_t slot = TTableArea::SlotSize;
    a.Pat = TTsReport::FirstPidRecord + (n + 2) * TPidRecord::RecordSize;
    a.Pmt = a.Pat + slot;
    a.Sdt = a.Pmt + (s + 1) * TServiceSlot::ServiceSlotSize;
    a.Nit = a.Sdt + slot + q * slot;
    a.Cat = a.Nit + slot;
    a.Tdt = a.Cat + slot;
    a.Tot = a.Tdt + slot;
    a.Bat = a.Tot + slot;
    a.Eit = a.Bat + slot;
    a.Size = a.Eit + TTableArea::EitAreaSize;
    return a;
}

// Both offsets count from the stream start, so the report must begin at offset 0.
void CountTableError(int64_t ErrorOffset, TMemoryStream& Stream)
{
    constexpr int64_t kErrorTotal = TTsReport::ErrorTotal;
    uint32_t v = 0;
    ReadDwordAt(ErrorOffset, v, Stream);
    WriteDwordAt(ErrorOffset, v + 1, Stream);
    v = 0;
    ReadDwordAt(kErrorTotal, v, Stream);
    WriteDwordAt(kErrorTotal, v + 1, Stream);
}
