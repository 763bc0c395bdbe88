// The setup image in portions: "SRF" and "SRN" read the image that the
// configuration data build from the applied setup, "SWF", "SWN" and "SWL"
// write one, and "SWL" has it loaded. Each transfer works on the
// interpreter's own copy (taken at "SRF", handed over at "SWL"): a setup
// saved meanwhile rebuilds the configuration data's buffer. The interpreter
// only moves bytes; the configuration data check the image. A repeated
// sequence digit repeats (reading) or replaces (writing) the last portion.
//
// A portion's length is checked against the bytes the request really carries
// and against the room left before anything moves: a refused portion leaves
// the transfer as it was.
//
// A transfer belongs to the client (socket connection or console) that
// started it: only that client continues or repeats it, and another client
// starts one of its own only once it has ended (read to its end, or the
// written image loaded), has rested for the hold limit or its client's
// connection closed.
//
// "SWL" loads the image into the setup's working copy, which the remote edit
// collects its writes in and the device's setup menu edits: an image write
// takes no portion while another client holds the edit or the device's menu
// is open ("SWL" checks again under the setup lock, up to the load), and a
// portion taken ends another client's edit that has rested for the hold
// limit (as another client's "CO" would take it). The load ends the
// transfer: a later "SWN" answers "9", a repeated "SWL" what the load
// answered, until its client sends a new "SWF".

#include <algorithm>
#include <cstring>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/ISetup.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {

constexpr std::uint32_t kFirstPortion = 200;
constexpr std::uint32_t kMaxPortion = 750;
constexpr std::uint32_t kMaxSeq = 0xFFFF;

void PutPortion(char status, std::uint16_t seq, const std::uint8_t* bytes, std::size_t count, AnswerWriter& out) {
    out.Status(status);
    out.Put(static_cast<char>('0' + seq));
    out.PutBytes(bytes, count);
}

}  // namespace

void CCmdInterpreter::CmdSRF(char*, std::size_t, AnswerWriter& out) {
    out.Status('9');
    ICommSysMgr* comm = GetItsICommSysMgr();
    IConfigData* config = GetItsIConfigData();
    if (comm == nullptr || config == nullptr || TransferHeldByAnother()) return;
    Take(transferHold);
    setupWriting = false;
    setupSeq = 0;
    setupLoadStatus = '\0';
    std::uint8_t* built = nullptr;
    std::uint32_t length = 0;
    {
        // Every setup save takes the setup lock before it rebuilds the buffer.
        const vt::params::SetupLock lock = vt::params::LockSetup();
        const auto* block = static_cast<const std::uint8_t*>(comm->GetPVar());
        if (block == nullptr || !config->BuildSetupImage(block, &built, &length)) built = nullptr;
        if (built != nullptr)
            setupImage.assign(built, built + length);
        else
            setupImage.clear();
    }
    std::uint8_t* const image = setupImage.data();
    if (built == nullptr) {
        setupPtr = nullptr;
        setupRemaining = 0;
        setupLastPtr = nullptr;
        setupLastLength = 0;
        out.Status('8');
        return;
    }
    const std::uint32_t n = std::min(length, kFirstPortion);
    setupLastPtr = image;
    setupLastLength = static_cast<std::uint16_t>(n);
    setupRemaining = static_cast<std::int32_t>(length - n);
    // An image that fits the first portion ends the transfer at once.
    setupPtr = setupRemaining > 0 ? image + n : nullptr;
    PutPortion(setupPtr != nullptr ? '1' : '0', 0, image, n, out);
}

void CCmdInterpreter::CmdSRN(char* params, std::size_t, AnswerWriter& out) {
    out.Status('9');
    char* fields[kMaxFields];
    const std::size_t count = SplitParams(params, fields, kMaxFields);
    std::uint32_t seq = 0;
    std::uint32_t max = kFirstPortion;
    // Another client's transfer, running or ended, is none of this one's.
    if (transferHold.client != currentClient) return;
    if (count < 1 || count > 2 || !StrToUIntStrict(fields[0], kMaxSeq, seq)) return;
    if (count == 2 && !StrToUIntStrict(fields[1], 0xFFFFFFFFu, max)) return;
    max = std::min(max, kMaxPortion);
    if (seq == setupSeq) {
        if (setupLastPtr == nullptr) return;
        Take(transferHold);
        PutPortion(setupPtr != nullptr ? '1' : '0', static_cast<std::uint16_t>(seq), setupLastPtr, setupLastLength,
                   out);
        return;
    }
    if (setupPtr == nullptr || setupRemaining <= 0) return;
    Take(transferHold);
    setupSeq = static_cast<std::uint16_t>(seq);
    setupLoadStatus = '\0';
    const std::uint32_t n = std::min(max, static_cast<std::uint32_t>(setupRemaining));
    setupLastPtr = setupPtr;
    setupLastLength = static_cast<std::uint16_t>(n);
    setupPtr += n;
    setupRemaining -= static_cast<std::int32_t>(n);
    if (setupRemaining <= 0) setupPtr = nullptr;
    PutPortion(setupPtr != nullptr ? '1' : '0', static_cast<std::uint16_t>(seq), setupLastPtr, n, out);
}

// Splits "seq;len;data", checks the length against the request and the room
// and stores the portion: a repeated digit over the last portion, a new one
// after it. False (answer "9", nothing moved) when the portion is refused.
// The room is counted from where the portion goes to the end of the image's
// buffer, so no digit and no state of the transfer writes outside it.
bool CCmdInterpreter::ReceivePortion(char* params, std::size_t paramLength, bool last, AnswerWriter& out) {
    out.Status('9');
    if (transferHold.client != currentClient || SetupHeldElsewhere()) return false;
    char* fields[3];
    std::uint32_t seq = 0;
    std::uint32_t len = 0;
    if (SplitParams(params, fields, 3) != 3 || !StrToUIntStrict(fields[0], kMaxSeq, seq) ||
        !StrToUIntStrict(fields[1], kMaxPortion, len))
        return false;
    const std::size_t carried = paramLength - static_cast<std::size_t>(fields[2] - params);
    if (len > carried || setupPtr == nullptr) return false;
    const bool repeated = seq == setupSeq && setupLastPtr != nullptr;
    std::uint8_t* const target = repeated ? setupLastPtr : setupPtr;
    std::uint8_t* const begin = setupImage.data();
    std::uint8_t* const end = begin + setupImage.size();
    if (target < begin || target > end || len > static_cast<std::size_t>(end - target)) return false;
    DropRestedEdit();
    if (ISetup* setup = GetItsISetup(0)) setup->ResetPendingChange();
    std::memcpy(target, fields[2], len);
    if (!repeated) setupSeq = static_cast<std::uint16_t>(seq);
    setupLastPtr = target;
    setupLastLength = static_cast<std::uint16_t>(len);
    setupPtr = target + len;
    setupRemaining = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(end - setupPtr, 0x7FFFFFFF));
    Take(transferHold);
    if (!last) out.Status('0');
    return true;
}

void CCmdInterpreter::CmdSWF(char* params, std::size_t paramLength, AnswerWriter& out) {
    out.Status('9');
    // A new write, taken or refused, ends the repeat of its client's earlier
    // load: its "SWL" no longer answers what that load answered.
    if (transferHold.client == currentClient) setupLoadStatus = '\0';
    IConfigData* config = GetItsIConfigData();
    if (config == nullptr || TransferHeldByAnother() || SetupHeldElsewhere()) return;
    // The receive buffer's size bounds the image.
    std::uint32_t size = 0;
    if (config->GetBuffer(&size) == nullptr || size == 0) {
        setupPtr = nullptr;
        return;
    }
    // The first portion starts a new transfer at the buffer's start; a
    // refused one leaves the transfer as it was.
    std::vector<std::uint8_t> oldImage;
    oldImage.swap(setupImage);
    setupImage.assign(size, 0);
    std::uint8_t* const buffer = setupImage.data();
    std::uint8_t* const oldPtr = setupPtr;
    std::uint8_t* const oldLastPtr = setupLastPtr;
    const std::int32_t oldRemaining = setupRemaining;
    const std::uint16_t oldLastLength = setupLastLength;
    const std::uint16_t oldSeq = setupSeq;
    const THold oldHold = transferHold;
    Take(transferHold);
    setupPtr = buffer;
    setupLastPtr = nullptr;
    setupLastLength = 0;
    setupRemaining = static_cast<std::int32_t>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    setupSeq = 0xFFFF;
    if (!ReceivePortion(params, paramLength, false, out)) {
        setupImage.swap(oldImage);
        setupPtr = oldPtr;
        setupLastPtr = oldLastPtr;
        setupRemaining = oldRemaining;
        setupLastLength = oldLastLength;
        setupSeq = oldSeq;
        transferHold = oldHold;
        return;
    }
    setupWriting = true;
    setupLoadStatus = '\0';
}

bool CCmdInterpreter::SetupHeldElsewhere() {
    if (EditHeldByAnother()) return true;
    ISetup* setup = GetItsISetup(0);
    return setup != nullptr && setup->IsEditedOnDevice();
}

void CCmdInterpreter::DropRestedEdit() {
    if (!editSession || editHold.client == currentClient || EditHeldByAnother()) return;
    editSession = false;
    editHold = THold{};
}

void CCmdInterpreter::CmdSWN(char* params, std::size_t paramLength, AnswerWriter& out) {
    if (ReceivePortion(params, paramLength, false, out)) setupLoadStatus = '\0';
}

void CCmdInterpreter::CmdSWL(char* params, std::size_t paramLength, AnswerWriter& out) {
    out.Status('9');
    ICommSysMgr* comm = GetItsICommSysMgr();
    IConfigData* config = GetItsIConfigData();
    if (transferHold.client != currentClient) return;
    // The repeat of a load answers what the load answered.
    char* fields[1];
    std::uint32_t seq = 0;
    char probe[8] = {};
    StrCopy(probe, sizeof probe, params);
    if (setupLoadStatus != '\0' && SplitParams(probe, fields, 1) == 1) {
        char* end = std::strchr(fields[0], ';');
        if (end != nullptr) *end = '\0';
        if (StrToUIntStrict(fields[0], kMaxSeq, seq) && seq == setupSeq) {
            Take(transferHold);
            out.Status(setupLoadStatus);
            return;
        }
    }
    if (setupPtr == nullptr || comm == nullptr || config == nullptr) return;
    std::uint8_t* const buffer = setupImage.data();
    // Held from the portion's check to the load: the device's menu does not
    // open in between.
    const vt::params::SetupLock lock = vt::params::LockSetup();
    if (buffer == nullptr || !ReceivePortion(params, paramLength, true, out)) return;
    const std::uint32_t received = static_cast<std::uint32_t>(setupPtr - buffer);
    const bool full = setupRemaining < 1;
    // The load ends the transfer: no later portion continues or replaces
    // what was loaded; its client may only repeat this "SWL".
    setupPtr = nullptr;
    setupRemaining = 0;
    setupLastPtr = nullptr;
    setupLastLength = 0;
    setupLoadStatus = '\0';
    // An image that fills the whole buffer is no image the device wrote.
    if (full) return;
    setupLoadStatus = config->ApplySetupImage(buffer, received) ? '0' : '8';
    out.Status(setupLoadStatus);
}
