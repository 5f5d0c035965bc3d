#pragma once
// The program's one shared record. Every subsystem reads and writes it directly
// on the main thread; the exchange and capture workers touch only the fields
// the device link hands them while the main thread leaves them alone.
//
// The streams are created with the record and live until the program ends: no
// routine replaces a stream object, so a reference taken once stays valid.
#include "common/Event.h"
#include "common/MemoryStream.h"

#include <array>
#include <cstdint>
#include <string>

class TIniFile;

struct TQZnet {
    std::string DeviceIp;
    uint32_t InputGroupAddr = 0; // network order in memory: first octet in the low byte
    bool InputMulticast = false;
    std::string InputGroupIp;
    std::string InputSenderIp;
    int32_t AnswerStatus = 0;
    int32_t CommandPort = 0;
    int32_t TsPort = 0;
    int32_t InputPort = 0;
    int32_t PidPortMin = 0;
    int32_t PidPortMax = 0;
    int32_t TsPortOffset = 0;

    TMemoryStream AnswerStream;
    TMemoryStream SampleStream;
    TMemoryStream WorkStream;
    TMemoryStream ScratchStream;
    TMemoryStream TsReportStream;
    TMemoryStream SourceReportStream;
    TMemoryStream PidPacketStream;
    TMemoryStream SectionStream;
    std::array<TMemoryStream, 5> OutputTsStream;    // [1..4]; element 0 unused
    TMemoryStream ConnectionListStream;
    std::array<TMemoryStream, 5> PidFilterStream;   // [1..4]; element 0 unused
    TMemoryStream AsiPidFilterStream;
    TMemoryStream PsiPgmStream;
    TMemoryStream PsiInfoStream;
    TMemoryStream InserterProgramStream;
    TMemoryStream SourceRecordStream;
    std::array<TMemoryStream, 5> TableReportStream; // [1..4]; element 0 unused

    TIniFile* IniFile = nullptr;
    int32_t ReceiverErrors = 0;
    std::string SettingsFile;
    std::string ProgramDir;
    uint8_t DatagramBuffer[2000] = {};
    int32_t ReceiveLength = 0;
    std::string CommandFrame; // bytes of the datagram the next send uses
    int32_t SampleTarget = 0;
    int32_t SampleTimeLimit = 0;
    int32_t RequestState = 0;
    int32_t LoadWaitTime = 0;
    std::string DescriptorFile;
    int32_t PidPacketCount = 0;
    int32_t SectionLength = 0;
    int32_t SectionNumbers = 0;
    int32_t SectionStartPos = 0;
    int32_t AnalyzerMode = 0;
    bool UserBreak = false;
    bool AnalyzerPending = false;
    int32_t LoopCount = 0;
    int32_t LoopIndex = 0;
    int32_t TickCount = 0;
    int32_t TimerId = 0;
    // The worker references live with the device link that starts them.

    TEvent AnswerEvent {false, false}; // auto-reset, initially not set
};

extern TQZnet QZnet;

// Sizes the streams as the device-link form creates them at start-up. The
// report initialisers of the analysis and construction sides fill the output
// TS reports and table reports afterwards.
void CreateQZnetStreams(TQZnet& q);

// The display name of a device type: key "QZ-" + TypeNumber of section
// "Device Name" in the INI file FileName; "Unknown Device" when the file or the
// key is missing.
void GetDeviceName(int32_t TypeNumber, const std::string& FileName, std::string& Name);
