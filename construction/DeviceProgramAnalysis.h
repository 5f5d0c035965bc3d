#pragma once
// The text analysis of the programs a table creation run made for the device
// being controlled (Memo3 of the error report panel): for the ASI TS
// remultiplexer the mode of each input PID filter and its PID and remapper
// counts against the device's limits; for the IP remultiplexer the number of
// elementary streams and of faulty stream pairs.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <vector>

// "QZ-" + the number + three blanks for 7201..7209, 7601 and 7602; else empty.
AnsiString DeviceTypeText(int32_t deviceType);

// The lines of Memo3. ControllerType 1 reads Report, 2 reads AsiProgram
// (TAsiPidFilterProgram); deviceType is the device query's type number.
std::vector<AnsiString> AnalyzeDevicePrograms(int32_t controllerType, int32_t deviceType, const TMemoryStream& Report,
                                              const TMemoryStream& AsiProgram);

// The elementary-stream test of a table report, appended to Lines.
void PidFilterProgramTest(const TMemoryStream& Report, std::vector<AnsiString>& Lines);
