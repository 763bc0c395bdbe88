#pragma once
// The service command interpreter: one text request from PC software or the
// developer console in, one answer with its status character out. It runs on
// its caller's thread (the shell's main thread in the simulator) and takes no
// lock; requests of one interpreter are handled one at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/comm/AnswerWriter.hpp"
#include "firmware/core/ICmdInterpreter.hpp"
#include "firmware/core/TSerialLinkSettings.hpp"
#include "firmware/core/Utility.hpp"

class IFileSystem;
class IInstantValue;
class IMeasurement;
class CSRAMMgr;
class ILog;
namespace vt::params {
struct ModuleFormat;
}

class CCmdInterpreter : public ICmdInterpreter {
public:
    using Handler = void (CCmdInterpreter::*)(char* params, std::size_t paramLength, AnswerWriter& out);
    struct TCmdEntry {
        const char* name;  // the command's letters; a TAB after them: parameters follow
        Handler handler;
    };
    static constexpr std::size_t kCommandCount = 101;
    // A decoded request holds at most 4095 bytes and its terminating zero.
    static constexpr std::size_t kRequestLimit = 4095;
    // Parameter fields of one request (the setup-write commands take 3).
    static constexpr std::size_t kMaxFields = 15;
    static constexpr std::size_t kTypedTextLimit = 19;
    static constexpr std::size_t kTestTextUnits = 100;

    // The device's format record (language indexes, release code).
    explicit CCmdInterpreter(vt::params::ModuleFormat* formatBlock);
    ~CCmdInterpreter() override;
    CCmdInterpreter(const CCmdInterpreter&) = delete;
    CCmdInterpreter& operator=(const CCmdInterpreter&) = delete;

    // Who sends a request: each connection of the service socket is a client
    // of its own, and so is the test functions' console. A transfer of the
    // setup image ("SRF", "SWF" and their portions), the remote edit ("CO"
    // to "CC") and the upload of a user table ("SL" "PW1" to "PW4") belong
    // to the client that started them: another client's transfer commands
    // answer "9" meanwhile, its "CO", "W", "CC" and "SL" answer "D" while the
    // edit is held, and its upload sub-commands "9" while the upload is.
    // The setup image that one client writes never lands in the setup that
    // another's edit holds: the write is refused ("9") while the edit is
    // held, and the edit ("D") while the write goes on.
    using ClientId = std::uint64_t;
    // The client of a request handed in without one (the console).
    static constexpr ClientId kLocalClient = 0;
    // A transfer or an edit that its client left alone this long may be
    // taken by another client, as the setup's remote edit ends after 60 s
    // without a write; its own client goes on with it until then.
    static constexpr std::uint32_t kHoldLimitMs = 60'000;

    // Handles one request: the command reads its text up to the first zero
    // byte; `requestLength` bytes are there in all (the setup-write commands
    // read their data by length). Writes the answer and a terminating zero
    // into `answer`, which must hold AnswerWriter::kBufferSize bytes, and
    // returns the answer's length (0 when the buffer is too small).
    std::uint16_t Dispatch(ClientId client, const char* request, std::size_t requestLength, char* answer,
                           std::size_t capacity);
    std::uint16_t Dispatch(const char* request, std::size_t requestLength, char* answer, std::size_t capacity) {
        return Dispatch(kLocalClient, request, requestLength, answer, capacity);
    }
    // The client's connection ended: the transfer, the edit and the upload
    // it held are free at once (the setup's remote edit itself ends by its
    // own time).
    void ClientClosed(ClientId client);
    // The millisecond tick that the hold limit counts (tests move their own).
    using TickSource = std::uint32_t (*)();
    void SetTickSource(TickSource source) { tickSource = source; }

    void SetInterfaceIndex(std::uint8_t index) { interfaceIndex = index; }
    void SetLinkType(std::uint32_t type) { linkType = type; }
    // The instant values may be linked while a request is being answered.
    void SetItsIInstantValue(IInstantValue* instantValue) { itsIInstantValue.store(instantValue); }
    void ClearItsIInstantValue() { itsIInstantValue.store(nullptr); }
    IInstantValue* GetItsIInstantValue() const { return itsIInstantValue.load(); }
    void SetSerialSettings(const TSerialLinkSettings& settings) { serialSettings = settings; }
    // The folder whose "VarentideM.ini" holds the service access codes; the
    // working folder while none is set.
    void SetSettingsFolder(std::string folder) { settingsFolder = std::move(folder); }
    // The battery-backed store that "SRAMINFO" shows; the process's store
    // while none is given.
    void SetSRAMStore(CSRAMMgr* store) { sramStore = store; }

    std::uint8_t GetInterfaceIndex() const { return interfaceIndex; }
    std::uint32_t GetLinkType() const { return linkType; }
    bool GetAnswerTime() const { return answerTime; }
    static const TCmdEntry* Table();

    // Shared helpers of the handlers.
    // Splits `text` in place at ";" into at most n fields; the last one keeps
    // the rest with its separators. Returns the number of fields.
    static std::size_t SplitParams(char* text, char** fields, std::size_t n);
    // A typed value of a card command: type letter and value. Returns the
    // type code (0 byte, 2 word, 4 long, 6 float, 7 text); `out` receives
    // the value in its type's layout, at least 20 bytes.
    static std::uint8_t ParseTypedValue(const char* text, void* out);
    // The status of a failed card call as answer text.
    static void StatusText(std::uint8_t code, AnswerWriter& out);
    // n upper-case hexadecimal digits, most significant first.
    static std::uint32_t HexToInt(const char* text, std::size_t n);
    // The test window's echo line (shared by all interpreters): set (send
    // false) or append to it, then send it to the test window when asked.
    void AddTestText(const char* text, const char* more, bool send);
    static const char16_t* TestText();

    // The entry that a request finds by the dispatch rule, or null;
    // `nameLength` receives the length of the entry's letters.
    static const TCmdEntry* FindEntry(const char* request, std::size_t* nameLength = nullptr);

private:
    // Commands of the interpreter itself.
    void CmdAnswerTime(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdApSize(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdCheckCmd(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdEcho(char* params, std::size_t paramLength, AnswerWriter& out);
    // Measured values, read from the instant-value service.
    void CmdM0(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdManz(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdMch(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdMganz(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdMgroup(char* params, std::size_t paramLength, AnswerWriter& out);
    // "SL": the user management's text interface.
    void CmdSL(char* params, std::size_t paramLength, AnswerWriter& out);
    // The setup: parameters by name, identity, edit session, the setup as a
    // whole and the language.
    void CmdR(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdW(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdV(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdCO(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdCC(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKPR(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDefault(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdALR(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdALW(char* params, std::size_t paramLength, AnswerWriter& out);
    // The setup image in portions.
    void CmdSRF(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSRN(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSWF(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSWN(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSWL(char* params, std::size_t paramLength, AnswerWriter& out);
    // Helpers of the setup commands.
    // What a client holds, and when it last used it.
    struct THold {
        ClientId client = kNoClient;
        std::uint32_t lastUse = 0;
    };
    static constexpr ClientId kNoClient = ~ClientId{0};
    // True while `hold` is another client's, in use and not left alone for
    // the hold limit.
    bool HeldByAnother(const THold& hold, bool inUse) const;
    bool EditHeldByAnother() const { return HeldByAnother(editHold, editSession); }
    // A transfer runs from its first portion to its end; a written image
    // that "SWL" has loaded ends it, whatever the load answered (its client
    // may still repeat that "SWL").
    bool TransferRunning() const { return setupPtr != nullptr && setupLoadStatus == '\0'; }
    bool TransferHeldByAnother() const { return HeldByAnother(transferHold, TransferRunning()); }
    // Another client writes an image that its "SWL" will load into the
    // setup's working copy.
    bool ImageWriteHeldByAnother() const { return setupWriting && TransferHeldByAnother(); }
    // The working copy is another client's: its remote edit or its image write.
    bool SetupHeldByAnother() const { return EditHeldByAnother() || ImageWriteHeldByAnother(); }
    // The working copy that an image write loads into is not this client's
    // to change: another client's remote edit holds it, or the device's setup
    // menu edits it.
    bool SetupHeldElsewhere();
    // The edit of another client that has rested for the hold limit is no
    // longer its own: an image write that goes on takes the working copy.
    void DropRestedEdit();
    // The client of the request in hand takes `hold`, or uses it again.
    void Take(THold& hold) { hold = {currentClient, tickSource()}; }
    bool IsSetupProtected();
    bool IsServiceCode(const char* field) const;
    // The setup's release code (0: none).
    std::uint16_t ReleaseCode() const;
    void ApplyEditSession(AnswerWriter& out);
    // Copies a portion of the image being written; see CmdSetupImage.cpp.
    bool ReceivePortion(char* params, std::size_t paramLength, bool last, AnswerWriter& out);
    // Identity and device information.
    void CmdAhr(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdAhx(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdAoem(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdCpuId(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKhno(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKinfo(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKmac(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKord(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKrt(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKsno(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTag(char* params, std::size_t paramLength, AnswerWriter& out);
    // The boot and error logs.
    void CmdBootLog(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdErrLog(char* params, std::size_t paramLength, AnswerWriter& out);
    void ReadLog(ILog* log, bool& more, char* params, AnswerWriter& out);
    // Diagnostics and system actions.
    void CmdAram(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdAtr(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdAtw(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKlog(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdPoolInfo(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdPowerDown(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSc(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdShowExtras(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSnapshot(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdSpeed(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTaskTime(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTimeCheck(char* params, std::size_t paramLength, AnswerWriter& out);
    // Calibration and tests of the cards (CmdCalibration.cpp).
    void CmdKcc(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcdi(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcdr(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcm(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKci(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcs(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKct(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcv(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcw(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcq(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKaoc(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKaop(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKaos(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKaot(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKpo(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKon(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKoff(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKdh(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKdl(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKdr(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKdel(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKrc(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKlcd(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKkey(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKseeprom(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKusb(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKcf(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTc(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTo(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTsia(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTsid(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTsoa(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdTsod(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdIocard(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdIohex(char* params, std::size_t paramLength, AnswerWriter& out);
    // Memory and PHY diagnostics, the serial mode, the update mode (CmdDiagnostics.cpp).
    void CmdSramInfo(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdPhy(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdKrs(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdPx(char* params, std::size_t paramLength, AnswerWriter& out);
    // The measurement, or null with "9No measurement" (or, when `needsMode`,
    // "9Calibration not active") written.
    IMeasurement* CalibrationStart(bool needsMode, AnswerWriter& out);
    // Sends the answer after `arrow` to the test window.
    void EchoAnswer(const AnswerWriter& out, const char* arrow);
    static void Refuse(const char* text, AnswerWriter& out);
    void RelayCommand(const char* name, bool on, char* params, AnswerWriter& out);
    // Writes the refusal and answers false unless the measurement, the
    // options (and the configuration data when `needsConfig`) are linked and
    // the measurement is in calibration mode.
    bool CalibrationReady(bool needsConfig, const char* missingText, AnswerWriter& out);
    // Stores the unit data with its companion record: "0", or "8" when the
    // store fails.
    void SaveIdentity(AnswerWriter& out);
    // Stored data: the readouts of the internal families and of the
    // configuration snapshots in portions, the deletion, the configuration
    // number (CmdStoredData.cpp).
    void CmdDA(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDR(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDN(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDK(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDM(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDI(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDD(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDC(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDB(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdDelData(char* params, std::size_t paramLength, AnswerWriter& out);
    // A starting readout ("DA", "DR", "DK") and a continuing one ("DN",
    // "DM": `config`).
    enum class StartKind { kPosition, kRestart, kConfig };
    void StartReadout(char* params, StartKind kind, AnswerWriter& out);
    void ContinueReadout(char* params, bool config, AnswerWriter& out);
    // The internal medium's data files one by one, the media's state and the
    // flash dump (CmdMedia.cpp).
    void CmdFile(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdMedia(char* params, std::size_t paramLength, AnswerWriter& out);
    void CmdFlashRead(char* params, std::size_t paramLength, AnswerWriter& out);
    void FileRead(IFileSystem* medium, char* seqField, char* maxField, AnswerWriter& out);
    // The entries of the command families not built yet.
    void CmdNotBuilt(char* params, std::size_t paramLength, AnswerWriter& out);

    void Trace(const char* request, const AnswerWriter& answer) const;

    // The setup image of a transfer: the copy taken at "SRF", or the bytes
    // "SWF" and "SWN" received. The configuration data rebuild their own
    // buffer at every setup save, so a transfer never works in it.
    std::vector<std::uint8_t> setupImage;
    std::int32_t setupRemaining = 0;
    std::uint8_t* setupPtr = nullptr;
    std::uint8_t interfaceIndex = 3;
    std::uint16_t setupLastLength = 0;
    std::uint8_t* setupLastPtr = nullptr;
    // The setup transfer's own sequence digit, and the answer of the last image load while its portion is
    // the last one ('\0' otherwise), which a repeated "SWL" answers again.
    std::uint16_t setupSeq = 0xFFFF;
    char setupLoadStatus = '\0';
    // The client of the setup transfer, which alone continues or repeats it,
    // and whether the transfer writes an image ("SWF") or reads one ("SRF").
    THold transferHold;
    bool setupWriting = false;
    std::int32_t fileHandle = -1;
    std::uint32_t linkType = 2;
    bool answerTime = false;
    bool editSession = false;
    THold editHold;  // the client of the edit session
    // The client whose "PW1" began the user-table upload that the user
    // management stages (kNoClient: none), and its hold, which its close
    // ends: the staging stays its own until "PW4" or another's "PW1".
    ClientId uploadOwner = kNoClient;
    THold uploadHold;
    ClientId currentClient = kLocalClient;  // the client of the request in hand
    TickSource tickSource = &GetTickCountMs;
    bool bootLogMore = false;
    // Each stored-data reader's last portion with its sequence digit and
    // status, so that a repeat never returns another reader's bytes.
    struct TReaderPortion {
        std::uint16_t seq = 0xFFFF;
        std::uint16_t length = 0;
        char status = '0';
        std::uint8_t bytes[750] = {};
    };
    static constexpr std::size_t kReaders = 4;
    TReaderPortion readerPortion[kReaders];
    std::uint8_t fileBuffer[750] = {};
    std::uint32_t fileSeq = 0xFFFF;
    bool errLogMore = false;
    std::uint32_t flashAddress = 0;
    std::uint32_t flashCount = 16;
    std::int32_t fileLength = 0;
    bool fileMore = false;  // the last file portion's "more bytes follow"
    vt::params::ModuleFormat* formatBlock;
    TSerialLinkSettings serialSettings{};
    std::atomic<IInstantValue*> itsIInstantValue{nullptr};
    std::string settingsFolder;
    CSRAMMgr* sramStore = nullptr;

    // The request as the handlers see it: mutable (fields are split in
    // place) and terminated.
    char requestCopy[kRequestLimit + 2] = {};
    AnswerWriter writer;

    friend struct CmdTableAccess;
};
