#pragma once
// The IP remultiplexer's emulator as the program tests drive it: the program's
// settings file names the emulator's port, the device's erase times are
// shortened, its status answer carries the inserter table, and the machines'
// ticks are shortened alike.
#include "DeviceEmulator.h"

#include "common/IniFile.h"
#include "device/link/LinkTiming.h"

#include <gtest/gtest.h>

#include <string>

inline ::testing::AssertionResult PrepareIpDevice(emu::DeviceEmulator& dev, const std::string& settingsFile)
{
    TIniFile ini(settingsFile);
    ini.WriteString("IP Address", "portCom", std::to_string(dev.Port()));
    if (!ini.UpdateFile())
        return ::testing::AssertionFailure() << "cannot write " << settingsFile;
    emu::IpState s = dev.Ip();
    s.Memory.TimeScale = 0.0005;
    s.Memory.SectorEraseMs = 20;
    s.AnswerSize = 1100; // with the inserter table
    dev.SetIp(s);
    LinkTiming.StepIntervalPercent = 5;
    return ::testing::AssertionSuccess();
}
