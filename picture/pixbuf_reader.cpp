/*
 * Decodes picture bytes through gdk-pixbuf, whose functions are looked up at run time and called
 * through a table. decodeWithPixbuf first makes sure that the table is filled, then has decodeHere
 * run directly or through decodeInChild, as the bounds ask. decodeHere feeds a loader piece by
 * piece, while the size-prepared signal stores the dimensions in a SizeCheck that can stop the
 * feeding. The loaded picture is then turned, given an alpha channel if it has none, and copied
 * row by row into the RgbaImage.
 */
#include "picture/pixbuf_reader.h"

#include "picture/decoder_child.h"
#include "util/system_libraries.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>

namespace picture {

namespace {

// gdk-pixbuf and the GLib under it are loaded when a picture first needs them, not at every
// start of every program that can read pictures: with what they pull in they are a dozen
// libraries. g_object_ref is also a macro of GLib's header; the calls below go through the
// table, parenthesised so that the macro is not expanded.
#define PELUNDO3_PIXBUF_CALLS(CALL)                                                                \
    CALL(g_error_free)                                                                             \
    CALL(g_log_remove_handler)                                                                     \
    CALL(g_log_set_handler)                                                                        \
    CALL(g_object_ref)                                                                             \
    CALL(g_object_unref)                                                                           \
    CALL(g_signal_connect_data)                                                                    \
    CALL(gdk_pixbuf_add_alpha)                                                                     \
    CALL(gdk_pixbuf_apply_embedded_orientation)                                                    \
    CALL(gdk_pixbuf_error_quark)                                                                   \
    CALL(gdk_pixbuf_get_bits_per_sample)                                                           \
    CALL(gdk_pixbuf_get_has_alpha)                                                                 \
    CALL(gdk_pixbuf_get_height)                                                                    \
    CALL(gdk_pixbuf_get_n_channels)                                                                \
    CALL(gdk_pixbuf_get_rowstride)                                                                 \
    CALL(gdk_pixbuf_get_width)                                                                     \
    CALL(gdk_pixbuf_loader_close)                                                                  \
    CALL(gdk_pixbuf_loader_get_pixbuf)                                                             \
    CALL(gdk_pixbuf_loader_new)                                                                    \
    CALL(gdk_pixbuf_loader_write)                                                                  \
    CALL(gdk_pixbuf_read_pixels)

// One pointer for each name in the list, typed from the library's own declaration, so calls
// through the table are still checked by the compiler. A name added to the list gets its pointer
// here and its lookup in pixbuf().
struct PixbufCalls {
#define PELUNDO3_PIXBUF_POINTER(name) decltype(&::name) name = nullptr;
    PELUNDO3_PIXBUF_CALLS(PELUNDO3_PIXBUF_POINTER)
#undef PELUNDO3_PIXBUF_POINTER
    std::string failure; // empty when every function was found
};

// Loaded once, on the first call; the calls' failure says what could not be loaded.
const PixbufCalls& pixbuf() {
    static const PixbufCalls calls = [] {
        // Static, so that the object outlives this lambda: the pointers found through it are used
        // long afterwards.
        static hostio::SystemLibraries libraries{"libglib-2.0.so.0", "libgobject-2.0.so.0",
                                                 "libgdk_pixbuf-2.0.so.0"};
        PixbufCalls found;
        if (libraries.failure().empty()) {
#define PELUNDO3_PIXBUF_FIND(name) PELUNDO3_FIND_FUNCTION(libraries, found, name);
            PELUNDO3_PIXBUF_CALLS(PELUNDO3_PIXBUF_FIND)
#undef PELUNDO3_PIXBUF_FIND
        }
        // Read after the lookups, so that a function that was not found is reported as well as a
        // library.
        found.failure = libraries.failure();
        return found;
    }();
    return calls;
}

// Shared by decodeHere and onSizePrepared through the signal's data pointer. It lives on
// decodeHere's stack, so the loader must not outlast that call.
struct SizeCheck {
    std::size_t maxPixels = 0;
    bool tooLarge = false;
    int width = 0;
    int height = 0;
};

// Told the size before any pixel is decoded.
void onSizePrepared(GdkPixbufLoader*, gint width, gint height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->width = width;
    check->height = height;
    // The signs are tested first, because a negative size would turn into a huge unsigned one. The
    // product needs 64 bits: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and pass the
    // limit.
    if (width <= 0 || height <= 0 ||
        std::uint64_t(width) * std::uint64_t(height) > check->maxPixels)
        check->tooLarge = true;
}

// The loaders' own warnings would add lines to the tool's one; the reason says what failed.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The decoding itself, in whichever process runs it.
Decoded decodeHere(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                   hostio::RgbaImage& picture, std::string& reason) {
    const PixbufCalls& g = pixbuf();
    // The handler applies to the whole process, so its id is kept and it is removed before
    // returning.
    guint handler =
        g.g_log_set_handler("GdkPixbuf", GLogLevelFlags(G_LOG_LEVEL_MASK), quiet, nullptr);
    GdkPixbufLoader* loader = g.gdk_pixbuf_loader_new();
    SizeCheck check{maxPixels};
    // Connected before the first write, since the signal is emitted from within a write.
    g.g_signal_connect_data(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check, nullptr,
                            GConnectFlags(0));
    GError* failure = nullptr;
    // In pieces, so that a picture too large stops before the rest of it is decoded.
    constexpr std::size_t piece = 64 * 1024;
    bool written = true;
    // 150000 bytes go in as 65536, 65536 and 18928. Empty input skips the loop, leaving the
    // verdict to the close.
    for (std::size_t at = 0; at < bytes.size() && written && !check.tooLarge; at += piece)
        written = g.gdk_pixbuf_loader_write(loader, bytes.data() + at,
                                            std::min(piece, bytes.size() - at), &failure);
    // A loader has to be closed before its last reference goes, even after a failed write. GLib
    // forbids storing an error over an earlier one, so the close gets null if the write already
    // reported one.
    bool closed = g.gdk_pixbuf_loader_close(loader, written && !failure ? &failure : nullptr);
    // Borrowed from the loader, so it is not released here, unlike turned and rgba.
    GdkPixbuf* loaded = g.gdk_pixbuf_loader_get_pixbuf(loader);
    Decoded outcome = Decoded::Damaged;
    // Tested before the other failures: feeding stopped early, so the close may fail too, and that
    // would pass for damage.
    if (check.tooLarge) {
        outcome = Decoded::TooLarge;
        reason = pixelSize(std::uint64_t(std::max(check.width, 0)),
                           std::uint64_t(std::max(check.height, 0)));
    } else if (!written || !closed || !loaded) {
        // Error codes are unique only within their domain, so both are compared.
        if (failure && failure->domain == g.gdk_pixbuf_error_quark() &&
            failure->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE)
            outcome = Decoded::NotAPicture;
        reason = failure && failure->message ? failure->message : "no loader reads it";
    } else if (GdkPixbuf* turned = g.gdk_pixbuf_apply_embedded_orientation(loaded)) {
        // Either branch yields a reference of its own, so rgba and turned are released separately
        // even when they are the same object.
        GdkPixbuf* rgba = g.gdk_pixbuf_get_has_alpha(turned)
                              ? static_cast<GdkPixbuf*>((g.g_object_ref)(turned))
                              : g.gdk_pixbuf_add_alpha(turned, FALSE, 0, 0, 0);
        if (rgba && g.gdk_pixbuf_get_bits_per_sample(rgba) == 8 &&
            g.gdk_pixbuf_get_n_channels(rgba) == 4) {
            const int width = g.gdk_pixbuf_get_width(rgba);
            const int height = g.gdk_pixbuf_get_height(rgba);
            const int stride = g.gdk_pixbuf_get_rowstride(rgba);
            const guchar* pixels = g.gdk_pixbuf_read_pixels(rgba);
            picture.width = width;
            picture.height = height;
            picture.pixels.assign(std::size_t(width) * height, 0);
            // Rows are copied singly because the source may pad them. At width 100, row 2 starts
            // at byte 2 * stride in the source but at pixel 200 in the picture, and 400 bytes are
            // copied.
            for (int y = 0; y < height; ++y)
                std::copy_n(
                    pixels + std::size_t(y) * stride, std::size_t(width) * 4,
                    reinterpret_cast<guchar*>(picture.pixels.data() + std::size_t(y) * width));
            outcome = Decoded::Yes;
        } else {
            reason = "an unusual pixel format";
        }
        if (rgba)
            g.g_object_unref(rgba);
        g.g_object_unref(turned);
    } else {
        reason = "its orientation cannot be applied";
    }
    if (failure)
        g.g_error_free(failure);
    g.g_object_unref(loader);
    g.g_log_remove_handler("GdkPixbuf", handler);
    return outcome;
}

} // namespace

Decoded decodeWithPixbuf(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                         const DecodeBounds& bounds, hostio::RgbaImage& picture,
                         std::string& reason) {
    // Loaded here, before any child process is started, so that a child inherits them.
    if (const std::string& failure = pixbuf().failure; !failure.empty()) {
        reason = "the system's picture loaders are missing: " + failure;
        return Decoded::NotAPicture;
    }
    if (!bounds.separateProcess)
        return decodeHere(bytes, maxPixels, picture, reason);
    return decodeInChild(
        bounds, maxPixels,
        [&](hostio::RgbaImage& decoded, std::string& why) {
            return decodeHere(bytes, maxPixels, decoded, why);
        },
        picture, reason);
}

// A fixed text: the loaders installed on the system are not asked, so they may read more or fewer
// kinds.
const char* picturesRead() {
    return "PNG, JPEG, GIF, BMP, TIFF, WebP, TGA, ICO, SVG, ...";
}

} // namespace picture
