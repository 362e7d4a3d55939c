#include "image/file_names.h"

platform::Text sourceName;
platform::Text outputName;

platform::Text makeOutputName(const platform::Text& sourceName) {
    platform::Text name;
    // A name without a "." is taken whole: the scan stops at its end.
    for (std::size_t position = 0; position < sourceName.size() && sourceName[position] != '.';
         ++position) {
        name += sourceName[position];
    }
    name += ".ZEL";
    return name;
}
