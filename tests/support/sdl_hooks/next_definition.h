// The definition a stand-in for a shared library's function passes its calls on to.
#pragma once

#include <dlfcn.h>

#include <cstring>

namespace presentwatch {

// The next definition of `name` after the program's own, as a function of type Fn, or nullptr.
template <typename Fn>
Fn NextDefinition(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

}  // namespace presentwatch
