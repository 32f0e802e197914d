#define _GNU_SOURCE
// Binds a function of a library loaded on first use. Runs on whatever thread called the function first; two threads
// binding at once both open the library (the loader counts the second open) and store the same address.
#include "first_use.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

// One handle per library; the tables name far fewer than this.
enum { MaximumLibraries = 64 };
static void* handles[MaximumLibraries];

static void failed(const char* what, const char* name)
{
    const char* reason = dlerror();
    fprintf(stderr, "%s: cannot %s %s: %s\n", program_invocation_short_name, what, name, reason ? reason : "not found");
    abort();
}

static void* library(unsigned index)
{
    void* handle = __atomic_load_n(&handles[index], __ATOMIC_ACQUIRE);
    if (!handle) {
        // A scope of its own: the library's symbols and its dependencies' stay out of the global scope.
        handle = dlopen(reelix_first_use_libraries[index], RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            failed("load", reelix_first_use_libraries[index]);
        }
        __atomic_store_n(&handles[index], handle, __ATOMIC_RELEASE);
    }
    return handle;
}

void* reelix_first_use_bind(unsigned index)
{
    const struct reelix_first_use_symbol* symbol = &reelix_first_use_symbols[index];
    if (symbol->library >= MaximumLibraries) {
        failed("load the library of", symbol->name);
    }
    void* function = dlsym(library(symbol->library), symbol->name);
    if (!function) {
        failed("find", symbol->name);
    }
    __atomic_store_n(&reelix_first_use_slots[index], function, __ATOMIC_RELEASE);
    return function;
}
