#pragma once
// Shared libraries of the system opened when a feature first needs them, not at every start of
// a program: a library named at link time is loaded, with everything it pulls in, by every run,
// whether the run uses it or not. Each feature keeps a table of the functions it calls
// (a pointer of each function's own type, filled by PELUNDO3_FIND_FUNCTION) and reaches them
// only through it; the versions loaded are those whose headers the program was built with.

#include <initializer_list>
#include <string>
#include <vector>

namespace hostio {

class SystemLibraries {
  public:
    // Opens each library by its file name (a soname such as "libfoo.so.1", looked up where the
    // system's loader looks), in the order given, which is the order of their dependencies.
    // Each stays loaded for the rest of the run. Stops at the first that cannot be opened.
    explicit SystemLibraries(std::initializer_list<const char*> sonames);
    SystemLibraries(const SystemLibraries&) = delete;
    SystemLibraries& operator=(const SystemLibraries&) = delete;

    // The address of a function in the first library that has it; null when none does (the
    // first function missing is then named by failure()).
    void* find(const char* name);
    // Empty while every library opened and every function asked for was found; otherwise one
    // line saying what is missing.
    const std::string& failure() const { return failure_; }

  private:
    std::vector<void*> handles_;
    std::string failure_;
};

} // namespace hostio

// Fills table.name with the function name of the system's header from libraries.
#define PELUNDO3_FIND_FUNCTION(libraries, table, name)                                             \
    (table).name = reinterpret_cast<decltype(&::name)>((libraries).find(#name))
