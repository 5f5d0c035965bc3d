/*
 * Rebuilds the report image as fixed head, new records and the old data from the PAT area on, then
 * corrects the end of data, the count and the area pointers.
 */
#include "construction/EsTable.h"

#include "common/StreamHelpers.h"
#include "construction/TableReport.h"

#include <vector>

bool StoreEsTable(TMemoryStream& Report, const TMemoryStream& Records)
{
    const int64_t len = Records.Size();
    if (len <= 0 || len % TEsTable::RecordSize != 0)
        return false;
    uint32_t pat = 0;
    if (!DwordAt(Report, TTableReport::PatPointer, pat))
        return false;
    const int64_t patArea = static_cast<int64_t>(pat) + TTableReport::BlockStart;
    // The records start at TEsTable::Records, so the PAT area cannot lie before it.
    if (patArea < TEsTable::Records || patArea > Report.Size())
        return false;

    // Both cut points lie inside the image because Records <= patArea <= Size was checked above.
    std::vector<uint8_t> image(Report.Bytes().begin(), Report.Bytes().begin() + TEsTable::Records);
    image.insert(image.end(), Records.Bytes().begin(), Records.Bytes().end());
    image.insert(image.end(), Report.Bytes().begin() + patArea, Report.Bytes().end());
    Report.Bytes().swap(image);
    Report.SetPosition(0);

    SetDwordAt(Report, TTableReport::EndOfData, static_cast<uint32_t>(Report.Size()));
    SetDwordAt(Report, TEsTable::Count, static_cast<uint32_t>(len / TEsTable::RecordSize - 1));
    // Pointers count from BlockStart, so the PAT's new value is FirstPidRecord + len. If the PAT
    // area directly followed 3 old records, storing 5 moves the used pointers by 2048.
    const int64_t delta = len + TTsReport::FirstPidRecord - static_cast<int64_t>(pat);
    for (int64_t p = TTableReport::FirstPointer; p <= TTableReport::LastPointerSlot; p += 4) {
        const uint32_t v = DwordAt(Report, p);
        if (v != 0)
            SetDwordAt(Report, p, static_cast<uint32_t>(static_cast<int64_t>(v) + delta));
    }
    return true;
}
