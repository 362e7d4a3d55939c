// The picture decoder compiled into the fuzz target itself, so that it is instrumented like
// the rest of the code under test; the executable's definitions take the place of the shared
// library's.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
