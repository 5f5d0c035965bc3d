#pragma once
// Where each PID's packets lie in the normalised sample, built by the PID
// census in the same pass, so that collecting a table's packets walks only
// that PID's packets instead of the whole sample again. The analysis owns one
// index and keeps it (and its capacity) from sample to sample.
#include <cstddef>
#include <cstdint>
#include <vector>

class TPidIndex {
public:
    // Starts an index over Packets packets of 188 bytes.
    void Begin(int64_t Packets)
    {
        ++generation_;
        packets_ = Packets;
        next_.resize(static_cast<size_t>(Packets));
        for (auto& f : first_)
            f = -1;
        for (auto& l : last_)
            l = -1;
    }
    // Packet i (ascending) belongs to PID.
    void Add(uint32_t PID, int32_t i)
    {
        PID &= 0x1FFF;
        if (last_[PID] >= 0)
            next_[static_cast<size_t>(last_[PID])] = i;
        else
            first_[PID] = i;
        last_[PID] = i;
        next_[static_cast<size_t>(i)] = -1;
    }
    // True when the index was built over a sample of Bytes bytes.
    bool Covers(int64_t Bytes) const { return packets_ >= 0 && packets_ == (Bytes + 187) / 188; }
    int32_t First(int32_t PID) const { return (PID >= 0 && PID < 8192) ? first_[PID] : -1; }
    int32_t Next(int32_t i) const { return next_[static_cast<size_t>(i)]; }
    void Invalidate() { packets_ = -1; }
    // Changes with every Begin: what was collected from an earlier sample
    // is not this sample's.
    uint64_t Generation() const { return generation_; }

private:
    int64_t packets_ = -1;
    uint64_t generation_ = 0;
    int32_t first_[8192] = {};
    int32_t last_[8192] = {};
    std::vector<int32_t> next_;
};

// The index CountPIDs fills and CollectPIDPackets uses while an analysis runs;
// null outside it (then both work on the sample alone).
void SetActivePidIndex(TPidIndex* Index);
