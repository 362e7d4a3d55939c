#pragma once
// The credit line and the title: the program's own texts shared by its phases.

#include "platform/base/text.h"

// The credit text, set once at start; shown quoted by the settings dialogue and the ending.
extern platform::Text creditLine;

// The title, 23 spaces each side of the name: 91 characters.
extern const platform::Text titleLine;
