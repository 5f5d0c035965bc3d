#pragma once
// The device link's wait times and ports in one record. The defaults are the
// devices' nominal timing; tests shorten the waits and use ephemeral ports.
#include <cstdint>

struct TLinkTiming {
    // Local UDP port of the device-link socket (0: any free port).
    int32_t LocalPort = 56941;
    int32_t QueryWaitMs = 500;       // both queries
    int32_t SendToWaitMs = 1000;     // a command
    int32_t FastSendToWaitMs = 300;  // a fast read-back command
    int32_t ResetWaitMs = 4700;      // after the reset marker frame
    int32_t ResetPauseMs = 50;       // between the reset frame and its marker frame
    int32_t FastReadTimerMs = 20;    // ReadTimer after a fast exchange
    // AnswerTimer intervals: after a device-panel command, and before the
    // second query (the ASI family's) when the first query got no answer.
    int32_t AnswerDelayMs = 100;
    int32_t SecondQueryDelayMs = 300;
    // The step machines' timer intervals, in percent of their nominal values
    // (tests shorten them together with the device's own times).
    int32_t StepIntervalPercent = 100;
};

extern TLinkTiming LinkTiming;

// A step machine's or cycle's nominal interval as StepIntervalPercent makes
// it (at least 1 ms).
int32_t StepIntervalMs(int32_t nominalMs);

