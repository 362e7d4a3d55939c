#pragma once
// The source image's name and its companion file's name.

#include "platform/base/text.h"

extern platform::Text sourceName;
extern platform::Text outputName;

// The characters of sourceName before its first ".", then ".ZEL".
platform::Text makeOutputName(const platform::Text& sourceName);
