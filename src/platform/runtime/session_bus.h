#pragma once
/// Which session bus the process may use: one that runs, never one launched for it.

namespace platform {

/// With no session bus named, the bus library falls back to launching one: the first thread to ask for it (SDL's
/// event queue, the toolkit's accessibility bridge) forks a launcher. A fork in a process of many threads can leave
/// the child stuck before it starts that program, and the asking thread then waits on its pipe for ever. This names
/// the per-user bus alone in place of no address, so that the library connects to it if it runs and fails at once
/// if not; programs started from here inherit the same. An address that is set is left as it stands. Call it first
/// in `main`, before any thread starts: it changes the environment.
void neverLaunchASessionBus();

/// True when the environment names a session bus. The per-user bus alone, as `neverLaunchASessionBus` names it,
/// counts as none named: it is where the library looks when no address is set.
bool sessionBusAddressGiven();

} // namespace platform
