#include "firmware/hal-pc/C_HAL_Supervisor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "firmware/hal-pc/DeviceFolder.hpp"
#include "firmware/hal-pc/FileTransfer.hpp"

std::string SimuLogPath() {
    const std::string folder = DeviceFolder();
    std::string path = folder + C_HAL_Supervisor::kLogName;
    // A cut path would name another file: no log rather than a wrong one.
    if (folder.empty() || path.size() > C_HAL_Supervisor::kMaxPath) {
        return std::string();
    }
    return path;
}

C_HAL_Supervisor::C_HAL_Supervisor() { Open(SimuLogPath()); }

C_HAL_Supervisor::C_HAL_Supervisor(const std::string& path) { Open(path); }

C_HAL_Supervisor::~C_HAL_Supervisor() {
    std::lock_guard guard(lock);
    if (logFile >= 0) {
        WriteLine("End Log\r\n");
        if (logFile >= 0) {
            ::close(logFile);
            logFile = -1;
        }
    }
}

void C_HAL_Supervisor::Open(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::lock_guard guard(lock);
    // Only a plain file of that name is written, and it is emptied only once
    // that is known: a symbolic link is not followed (its target stays as it
    // is), a pipe is never waited on for a reader, a device is left alone.
    logFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info {};
    if (logFile >= 0 && (::fstat(logFile, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(logFile, 0) != 0)) {
        ::close(logFile);
        logFile = -1;
    }
    if (logFile >= 0) {
        ::lseek(logFile, 0, SEEK_END);
        WriteLine("Start Log\r\n");
    }
}

void C_HAL_Supervisor::WriteLine(const std::string& line) {
    if (WriteFully(logFile, line.data(), line.size()) != line.size()) {
        ::close(logFile);
        logFile = -1;
    }
}

void C_HAL_Supervisor::WriteLog(const char* text, const char* value, std::uint8_t) {
    if (text == nullptr) {
        return;
    }
    std::string line = text;
    if (value != nullptr) {
        line += ": ";
        line += value;
    }
    line += "\r\n";
    std::lock_guard guard(lock);
    if (logFile >= 0) {
        WriteLine(line);
    }
}

void C_HAL_Supervisor::SetMediumState(std::uint32_t medium, std::uint8_t state) {
    if (medium < kMediumCount) {
        std::lock_guard guard(lock);
        mediumState[medium] = state;
    }
}

std::uint8_t C_HAL_Supervisor::GetMediumState(std::uint32_t medium) const {
    std::lock_guard guard(lock);
    return medium < kMediumCount ? mediumState[medium] : 0;
}

bool C_HAL_Supervisor::IsLogOpen() const {
    std::lock_guard guard(lock);
    return logFile >= 0;
}
