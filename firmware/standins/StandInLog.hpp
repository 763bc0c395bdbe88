#pragma once
// Stand-in managers: small placeholders for the storage, graphic and
// communication managers that answer only the start, stop and restart protocol
// of the main control manager, so the program runs before those subsystems
// exist. Each is deleted by the work that builds its subsystem.

#include <cstdint>

class IMainSysMgr;
class RtEvent;

namespace standins {

// Writes "[stand-in <who>] <what> <id>" to the standard error stream.
void Log(const char* who, const char* what, std::int16_t id);

// Sends a new event to the main control manager; logs when there is none or
// the send is refused.
void SendToMain(const char* who, IMainSysMgr* main, RtEvent* event);

}  // namespace standins
