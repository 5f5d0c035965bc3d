#pragma once
// The capture side of the device emulator: what the devices stream while a
// sample is taken.
//  - IP remultiplexer: a command frame with block 0x42 (forward an input) and
//    block 0x30 (destination port at payload bytes 27..28) starts a stream of
//    1460-byte capture frames to the command's sender at that port; a frame
//    with block 0x31 stops it. Both get the short acknowledgement the device
//    gives a command frame that ends with block 0x03 payload 0x00.
//  - ASI remultiplexer: "SetOut1" / "SetOut2" (command 0x11) are logged and
//    not answered; "Send TS toMe" (command 0x02, port at bytes 21..22) is
//    answered with a marker frame and starts a stream of 7 x 188-byte TS
//    datagrams to the sender at that port; "DoNotSend TS" stops it.
// The stream is a transport stream given by the test, sent over and over
// (time stamps and frame counters run on) until told to stop.
//
// CaptureStreamer::Handle decides on one command datagram; CaptureDevice is a
// complete device on 127.0.0.1 (ephemeral port) built on it.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emu {

class CaptureStreamer {
public:
    CaptureStreamer();
    ~CaptureStreamer();
    CaptureStreamer(const CaptureStreamer&) = delete;
    CaptureStreamer& operator=(const CaptureStreamer&) = delete;

    // The transport stream to send (188-byte packets).
    void SetStream(std::vector<uint8_t> ts);
    // Pace: datagrams sent back to back before a 1 ms rest.
    void SetBurst(int datagramsPerMs) { burst_ = datagramsPerMs > 0 ? datagramsPerMs : 1; }
    // The bit rate the capture frames' 25 MHz time stamps run at.
    void SetFrameBitRate(int64_t bitsPerSecond) { frameBitRate_ = bitsPerSecond; }
    // "Send TS toMe" is answered (default) or ignored.
    void SetAnswerSendTs(bool on) { answerSendTs_ = on; }

    // One command datagram from `from`: true when it is a capture command;
    // answer gets the bytes to send back (empty: no answer).
    bool Handle(const std::vector<uint8_t>& d, const sockaddr_in& from, std::vector<uint8_t>& answer);

    void StartCaptureFrames(const sockaddr_in& to);
    void StartTsDatagrams(const sockaddr_in& to);
    void Stop();
    bool Streaming() const { return streaming_; }
    // Datagrams sent since construction, and streams started.
    size_t DatagramsSent() const { return sent_; }
    int StreamsStarted() const { return started_; }
    // Waits until the stream was stopped by a command (or timeoutMs passed).
    bool WaitStopped(int timeoutMs);

private:
    void Start(const sockaddr_in& to, bool frames);
    void Run(sockaddr_in to, bool frames);

    int fd_ = -1;
    std::vector<uint8_t> ts_;
    int burst_ = 8;
    int64_t frameBitRate_ = 10'000'000;
    bool answerSendTs_ = true;
    std::thread thread_;
    std::atomic<bool> stop_ {false};
    std::atomic<bool> streaming_ {false};
    std::atomic<size_t> sent_ {0};
    std::atomic<int> started_ {0};
    std::mutex m_;
    std::condition_variable cv_;
};

// A device that speaks only the capture commands, on 127.0.0.1.
class CaptureDevice {
public:
    CaptureDevice();
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    uint16_t Port() const { return port_; }
    CaptureStreamer& Streamer() { return streamer_; }
    // Every datagram received, in order.
    std::vector<std::vector<uint8_t>> Log();
    bool WaitForDatagrams(size_t n, int timeoutMs);

private:
    void Run();

    int fd_ = -1, wake_ = -1;
    uint16_t port_ = 0;
    CaptureStreamer streamer_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::vector<uint8_t>> log_;
};

} // namespace emu
