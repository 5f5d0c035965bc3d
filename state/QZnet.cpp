/*
 * Defines the shared record, gives its streams their starting sizes and looks up device names.
 */
#include "state/QZnet.h"

#include "common/IniFile.h"

TQZnet QZnet;

// Resizes the members in place; OutputTsStream and TableReportStream keep their current state.
void CreateQZnetStreams(TQZnet& q)
{
    q.SampleStream.Clear();
    q.WorkStream.Clear();
    q.ScratchStream.Clear();
    q.TsReportStream.SetSize(1048576);
    q.SourceReportStream.SetSize(1048576);
    q.AnswerStream.SetSize(65536);
    q.PidPacketStream.SetSize(262144);
    q.SectionStream.SetSize(262144);
    q.ConnectionListStream.SetSize(8192);
    for (int n = 1; n <= 4; ++n)
        q.PidFilterStream[n].SetSize(256);
    q.InserterProgramStream.Clear();
    q.SourceRecordStream.SetSize(20);
    q.AsiPidFilterStream.SetSize(10000);
    q.PsiPgmStream.Clear();
    q.PsiInfoStream.SetSize(65280);
}

void GetDeviceName(int32_t TypeNumber, const std::string& FileName, std::string& Name)
{
    TIniFile ini(FileName);
    // TypeNumber 7206 reads key QZ-7206 through a local TIniFile, independent of QZnet.IniFile.
    Name = ini.ReadString("Device Name", "QZ-" + std::to_string(TypeNumber), "Unknown Device");
}
