// The program's one lock order: the GUI lock first, then the setup lock, the
// subsystems' own locks and the leaves. Nothing may wait for the GUI lock
// while it holds a later lock: the graphic manager's thread holds the GUI
// lock while it takes the setup lock, so the opposite order deadlocks.
//
// The GUI lock is a condition-variable lock that ThreadSanitizer cannot see,
// so the order is checked here: locks that come after the GUI lock count
// themselves per thread while they are held, and the GUI lock asks before it
// waits. Header only, so that every layer can count without a link.
#pragma once

namespace platform {

namespace detail {
inline thread_local int locksAfterGuiHeld = 0;
}

// Called by a lock that comes after the GUI lock, once per level taken or let go.
inline void NoteLockAfterGuiTaken() { ++detail::locksAfterGuiHeld; }
inline void NoteLockAfterGuiReleased() { --detail::locksAfterGuiHeld; }

// True while the calling thread holds a lock that comes after the GUI lock:
// it must not wait for the GUI lock now.
inline bool HoldsLockAfterGui() { return detail::locksAfterGuiHeld > 0; }

}  // namespace platform
