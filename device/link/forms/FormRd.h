#pragma once
// The hidden device-link form. It builds the shared record at start-up and owns
// Socket1, the UDP socket through which every device command and answer
// passes.
//
// An exchange is one short-lived worker thread: it opens Socket1 (bound to the
// local port of the link timing), sends its datagram to DeviceIp at
// CommandPort, waits on AnswerEvent for its answer wait, closes the socket and
// hands back to the main thread, which switches on AnswerTimer (or ReadTimer
// after a fast read-back exchange). While the socket is open a listener thread
// receives datagrams and hands each to Socket1UDPRead on the main thread.
//
// One exchange at a time, for the one holder of the link: a starter names
// who starts it and sends only while that holder holds the link (LinkGate,
// state/LinkGate.h) and nothing is outstanding; otherwise it refuses (returns
// false) and sends nothing. An exchange stays outstanding until its result was
// taken: AnswerTimer's handler marks it taken (ReleaseLink) before it runs the
// dispatcher and settles the gate after it; a fast read-back exchange is taken
// when it hands back to ReadTimer (its holder, the read back, keeps the link).
// The event is reset before every send, and answers are taken only while the
// exchange waits and only from the address the command went to, so a late or
// foreign datagram can never complete an exchange.
#include "state/LinkGate.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class TTimer;

class TFormRd : public QObject {
    Q_OBJECT
public:
    // Runs FormCreate.
    explicit TFormRd(QObject* parent = nullptr);
    // Shuts the link down: wakes every wait and joins the worker and listener.
    ~TFormRd() override;

    // Builds QZnet: its streams, the empty output TS reports and table reports,
    // the event, the program folder and the settings file name.
    void FormCreate();
    // Ends the device link (the streams live until the program ends).
    void FormClose();

    // The exchange starters. Each stores Host in DeviceIp and starts its
    // worker for By; false, with nothing sent, when By does not hold the link
    // (LinkGate), another exchange or a capture is outstanding, or the link is
    // shut down.
    bool StartQuery(const std::string& Host, TLinkHolder By);
    bool StartQuery2(const std::string& Host, TLinkHolder By);
    bool StartReset(const std::string& Host, TLinkHolder By);
    bool StartLoad(const std::string& Host, TLinkHolder By);
    bool StartSendTo(const std::string& Host, TLinkHolder By);
    bool StartFastSendTo(const std::string& Host, TLinkHolder By);

    // True from a start until the exchange's result was taken.
    bool Busy() const { return busy_; }
    // Called by the consumer of the result (AnswerTimer's handler) before it
    // evaluates it, so that the evaluation may start the holder's next
    // exchange; the consumer settles the gate (LinkGate.Settle) after it.
    void ReleaseLink();

    // The read event of Socket1 (main thread): accepts or ignores a datagram
    // received from SourceAddress (host order).
    void Socket1UDPRead(const uint8_t* Data, size_t Size, uint32_t SourceAddress);

    // The timers that the completions switch on (main window timers).
    TTimer* AnswerTimer = nullptr;
    TTimer* ReadTimer = nullptr;

    // The kind of the last exchange started ("Querythread", ...).
    const char* LastWorker() const { return lastWorker_; }

private:
    enum class TExchange { Query, Query2, Reset, Load, SendTo, FastSendTo };
    struct TExchangeOrder {
        TExchange Kind;
        std::string Frame;
        std::string Marker; // reset only: the second datagram
        uint32_t Address = 0;
        uint16_t Port = 0;
        int32_t WaitMs = 0;
        int32_t PauseMs = 0;
        int32_t LocalPort = 0;
    };

    bool Start(TExchange kind, const std::string& host, TLinkHolder by);
    void RunExchange(TExchangeOrder order);      // worker thread
    void Complete(TExchange kind, bool notSent); // main thread

    // Socket1 (worker thread only).
    bool Activate(int32_t localPort);
    void Deactivate();
    bool SendDatagram(const std::string& bytes, uint32_t address, uint16_t port);
    bool DatagramQueued() const;                 // a datagram waits in Socket1
    void Listen(int fd, int wakeFd);             // listener thread

    int socket_ = -1;
    int wake_ = -1;
    std::thread listener_;
    std::thread worker_;
    std::atomic<bool> shuttingDown_ {false};
    std::atomic<bool> accepting_ {false}; // an exchange waits for its answer
    // Datagrams of the device that the listener received while the exchange
    // waited and that the main thread has not read yet: the exchange stays
    // open for them after its wait.
    std::atomic<int> handingOver_ {0};
    std::atomic<uint32_t> answerAddress_ {0}; // where the command went (set on the main thread)
    bool busy_ = false;
    const char* lastWorker_ = "";
};

extern TFormRd* FormRd;
