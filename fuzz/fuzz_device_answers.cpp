// The device answers: acceptance of a datagram, the clock registers, and every
// decoder of the answer dispatcher (the IP remultiplexer's status answer, the
// ASI remultiplexer's identity, the multiformat remultiplexer's status answer
// and its settings report, a page of the IP connection list, the PID filter
// and PSI inserter states). A decoder that refuses leaves what it would fill.
//
// Input: answer size (two bytes; the answer stream may hold more bytes than
// the last answer, as one left by an earlier answer does), list position, then
// the answer stream.
#include "FuzzSupport.h"

#include "common/MemoryStream.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint32_t sizeChoice = (static_cast<uint32_t>(in.Byte()) << 8) | in.Byte();
    const uint8_t listPosition = in.Byte();
    TMemoryStream a;
    a.Bytes() = in.RestBytes();
    const int32_t answerSize =
        (sizeChoice & 0x8000) ? static_cast<int32_t>(a.Size()) : static_cast<int32_t>(sizeChoice % (a.Size() + 1));

    AnswerMagic(a.Memory(), static_cast<size_t>(answerSize));
    for (int32_t status : {0, 1})
        AcceptsAnswer(a.Memory(), static_cast<size_t>(answerSize), status);
    OutputClockFromDividers(a);

    TIpStatusAnswer ip;
    ip.SerialNumber = 0xDEADBEEF;
    ip.Nco[4] = 77;
    if (!DecodeIpStatusAnswer(a, answerSize, ip))
        FUZZ_CHECK(ip.SerialNumber == 0xDEADBEEF && ip.Nco[4] == 77, "a refused status answer fills nothing");
    else
        FUZZ_CHECK(answerSize >= IpStatusAnswerMinSize, "a status answer is long enough");

    TAsiIdentity id;
    id.SerialNumber = 0xDEADBEEF;
    if (!DecodeAsiIdentity(a, answerSize, id))
        FUZZ_CHECK(id.SerialNumber == 0xDEADBEEF, "a refused identity fills nothing");
    else
        FUZZ_CHECK(answerSize >= AsiIdentityMinSize, "an identity is long enough");

    TAsi6StatusAnswer asi6;
    asi6.SerialNumber = 0xDEADBEEF;
    asi6.UserText = "kept";
    if (DecodeAsi6StatusAnswer(a, answerSize, asi6)) {
        FUZZ_CHECK(answerSize >= Asi6StatusAnswerMinSize, "a multiformat status answer is long enough");
        asi6.ClockSourceItem();
        const std::vector<AnsiString> lines = Asi6SettingsReport(asi6, static_cast<int32_t>(sizeChoice) * 1000);
        FUZZ_CHECK(!lines.empty(), "the settings report has lines");
    } else {
        FUZZ_CHECK(asi6.SerialNumber == 0xDEADBEEF && asi6.UserText == "kept",
                   "a refused multiformat status answer fills nothing");
    }

    // A page of the connection list appended behind what earlier pages left.
    TMemoryStream list;
    list.SetSize(static_cast<int64_t>(listPosition) * 20 + (listPosition & 1) * 7);
    list.SetPosition(list.Size());
    const fuzzing::Bytes listBefore = list.Bytes();
    const int64_t positionBefore = list.Position();
    TListPageHead head;
    const TListPageResult page = AppendConnectionListPage(a, answerSize, list, head);
    if (page == TListPageResult::Error) {
        FUZZ_CHECK(list.Bytes() == listBefore && list.Position() == positionBefore, "a refused page appends nothing");
    } else {
        FUZZ_CHECK(head.Entries >= 0 && head.Entries <= ConnectionListEntries, "at most 256 entries are read");
        FUZZ_CHECK(list.Position() - positionBefore <= 8 * 20, "a page holds at most 8 entries");
    }

    uint8_t bits = 0xA5;
    if (!ReadPidFilterStates(a, answerSize, bits))
        FUZZ_CHECK(bits == 0xA5, "refused PID filter states fill nothing");
    else
        FUZZ_CHECK(bits <= 0x0F, "PID filter states are four bits");
    bits = 0xA5;
    if (!ReadPsiInserterStates(a, answerSize, bits))
        FUZZ_CHECK(bits == 0xA5, "refused PSI inserter states fill nothing");
    else
        FUZZ_CHECK(bits <= 0x0F, "PSI inserter states are four bits");
    return 0;
}
