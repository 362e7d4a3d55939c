/*
 * Turns an adapter's name into its value through parseAdapter, or throws a UsageError that quotes
 * it and lists the choices.
 */
#include "util/option_values.h"

#include "util/options.h"

namespace cli {

platform::Adapter adapterValue(const std::string& name) {
    platform::Adapter adapter = platform::Adapter::Vga;
    if (!platform::parseAdapter(name, adapter))
        throw UsageError{"unknown adapter '" + name +
                         "' (choose vga, ega, cga, hercules, olivetti or mcga)"};
    return adapter;
}

} // namespace cli
