#pragma once
/// Internal: the web engine is not linked (it loads with the first web view, through its QML import), so what the
/// platform needs beyond the page's own language is reached through the entry points of its public API, looked up
/// in the libraries the import has loaded.

#include <dlfcn.h>

namespace ui {

/// The entry point `symbol` of `library`, or null while the engine is not loaded.
template <class F> F webEngineEntry(const char* library, const char* symbol)
{
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        return nullptr;
    }
    void* entry = ::dlsym(handle, symbol);
    ::dlclose(handle); // still loaded: the import holds it
    return reinterpret_cast<F>(entry);
}

} // namespace ui
