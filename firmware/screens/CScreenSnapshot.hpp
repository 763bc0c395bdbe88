// CScreenSnapshot: a picture of the device screen as a BMP file on the USB
// stick, or on the SD card when no stick is present. It runs on the thread
// of its caller (the graphic manager's for the soft key, the framework main
// thread when the main menu closes); the capture takes the GUI lock itself.
//
// The file lies in the medium's root folder under "Snapshot_" + the device
// time ("YYYYMMDD_HHNNSS") + ".bmp". A file of that name is replaced: its
// size leaves the medium's used bytes before the new one is written, since
// the medium does not shorten a file that is opened for writing. A write
// that fails half way leaves no truncated picture behind.
#pragma once

#include <cstddef>
#include <cstdint>

class IClock;
class IGraphic;
class IMainSysMgr;

namespace vt::params {
struct ModuleFormat;
}

class CScreenSnapshot {
public:
    static constexpr std::uint16_t kTextSavedUsb = 377, kTextFailed = 378, kTextSavedSd = 379;
    static constexpr std::uint32_t kMessageSeconds = 10;
    static constexpr std::uint32_t kSdCard = 1, kUsbStick = 2;
    static constexpr std::size_t kNameSize = 32;  // "Snapshot_YYYYMMDD_HHNNSS.bmp" and its end
    static constexpr const char* kNoClockTime = "20050101_000000";

    // format: the block whose language the messages use (null: English).
    CScreenSnapshot(IGraphic* graphic, IMainSysMgr* main, const vt::params::ModuleFormat* format);

    // Writes the picture; true only when the whole file was written. With
    // messages the outcome is posted to the message list (a failure as an
    // error with the code "F313", a success as information). Clears the
    // operating menu's request.
    bool Save(bool withMessages);
    // Save (true) when the operating menu asked for a picture.
    bool SaveIfRequested();

    // The file name for the clock's time (no clock: the fixed stand-in).
    static void MakeFileName(IClock* clock, char* out, std::size_t capacity);
    // The name of the last attempt and the medium it went to (0 none).
    const char* FileName() const { return fileName; }
    std::uint32_t Medium() const { return medium; }

private:
    void PostFailure(bool withMessages) const;
    void PostSuccess(bool withMessages) const;

    IGraphic* graphic;
    IMainSysMgr* main;
    const vt::params::ModuleFormat* format;
    char fileName[kNameSize] = {};
    std::uint32_t medium = 0;
};
