#pragma once
/// Which session bus the process may use: one that runs, never one launched for it.

namespace platform {

/// With no session bus named, the bus library falls back to launching one: the first thread to ask for it (SDL's
/// event queue, the toolkit's accessibility bridge) forks a launcher. A fork in a process of many threads can leave
/// the child stuck before it starts that program, and the asking thread then waits on its pipe for ever. In place
/// of no address this names the per-user bus ($XDG_RUNTIME_DIR/bus), where the library looks first when no address
/// is set, or an address that fails at once when there is no such folder; so the library connects to a bus that
/// runs and launches none. Programs started from here inherit both the stand-in and the mark that it is one. An
/// address that is set is left as it stands. Call it first in `main`, before any thread starts: it changes the
/// environment.
void neverLaunchASessionBus();

/// True when the environment names a session bus of its own, not the stand-in of `neverLaunchASessionBus`.
bool sessionBusAddressGiven();

} // namespace platform
