#pragma once
// Which shared libraries the test process has loaded.

#include <string_view>

namespace testsupport {

/// True when a library whose file name starts with `name` (for example "libSDL2") is mapped into this process.
bool libraryLoaded(std::string_view name);

} // namespace testsupport
