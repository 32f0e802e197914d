#pragma once
/// Help for the leak check of sanitizer builds.

namespace platform {

/// Under the address sanitizer, keeps every library loaded so far loaded until the process ends. The display's GL
/// driver and Qt's plugins are unloaded with the application object, before the leak check at exit runs, which could
/// then neither name their own leaks nor match their suppressions. Does nothing in other builds.
void keepLibrariesForLeakCheck();

} // namespace platform
