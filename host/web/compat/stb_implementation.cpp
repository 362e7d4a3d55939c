// The stb picture decoder and encoder, compiled once for the WebAssembly build (natively they
// come from Debian's libstb).
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
