// The tables that cmake/LoadOnFirstUse.cmake generates, and the binding that its stubs call.
#pragma once

struct reelix_first_use_symbol {
    const char* name;
    unsigned library; // index into reelix_first_use_libraries
};

extern const char* const reelix_first_use_libraries[];
extern const struct reelix_first_use_symbol reelix_first_use_symbols[];
// The bound address of each function; empty until its first call.
extern void* reelix_first_use_slots[];

// Opens the library of symbol `index` if it is not open yet, looks the function up, keeps its address in its slot
// and returns it. A library or function that cannot be found ends the program with a message: the stub that asked
// has no way to report it to its caller.
void* reelix_first_use_bind(unsigned index);
