#include "picture/pixbuf_reader.h"

#include "picture/decoder_child.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>

namespace picture {

namespace {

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
    if (width <= 0 || height <= 0 ||
        std::uint64_t(width) * std::uint64_t(height) > check->maxPixels)
        check->tooLarge = true;
}

// The loaders' own warnings would add lines to the tool's one; the reason says what failed.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The decoding itself, in whichever process runs it.
Decoded decodeHere(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                   hostio::RgbaImage& picture, std::string& reason) {
    guint handler =
        g_log_set_handler("GdkPixbuf", GLogLevelFlags(G_LOG_LEVEL_MASK), quiet, nullptr);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    SizeCheck check{maxPixels};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    GError* failure = nullptr;
    // In pieces, so that a picture too large stops before the rest of it is decoded.
    constexpr std::size_t piece = 64 * 1024;
    bool written = true;
    for (std::size_t at = 0; at < bytes.size() && written && !check.tooLarge; at += piece)
        written = gdk_pixbuf_loader_write(loader, bytes.data() + at,
                                          std::min(piece, bytes.size() - at), &failure);
    bool closed = gdk_pixbuf_loader_close(loader, written && !failure ? &failure : nullptr);
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader);
    Decoded outcome = Decoded::Damaged;
    if (check.tooLarge) {
        outcome = Decoded::TooLarge;
        reason = pixelSize(std::uint64_t(std::max(check.width, 0)),
                           std::uint64_t(std::max(check.height, 0)));
    } else if (!written || !closed || !loaded) {
        if (failure && failure->domain == GDK_PIXBUF_ERROR &&
            failure->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE)
            outcome = Decoded::NotAPicture;
        reason = failure && failure->message ? failure->message : "no loader reads it";
    } else if (GdkPixbuf* turned = gdk_pixbuf_apply_embedded_orientation(loaded)) {
        GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(turned)
                              ? GDK_PIXBUF(g_object_ref(turned))
                              : gdk_pixbuf_add_alpha(turned, FALSE, 0, 0, 0);
        if (rgba && gdk_pixbuf_get_bits_per_sample(rgba) == 8 &&
            gdk_pixbuf_get_n_channels(rgba) == 4) {
            const int width = gdk_pixbuf_get_width(rgba);
            const int height = gdk_pixbuf_get_height(rgba);
            const int stride = gdk_pixbuf_get_rowstride(rgba);
            const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
            picture.width = width;
            picture.height = height;
            picture.pixels.assign(std::size_t(width) * height, 0);
            for (int y = 0; y < height; ++y)
                std::copy_n(
                    pixels + std::size_t(y) * stride, std::size_t(width) * 4,
                    reinterpret_cast<guchar*>(picture.pixels.data() + std::size_t(y) * width));
            outcome = Decoded::Yes;
        } else {
            reason = "an unusual pixel format";
        }
        if (rgba)
            g_object_unref(rgba);
        g_object_unref(turned);
    } else {
        reason = "its orientation cannot be applied";
    }
    if (failure)
        g_error_free(failure);
    g_object_unref(loader);
    g_log_remove_handler("GdkPixbuf", handler);
    return outcome;
}

} // namespace

Decoded decodeWithPixbuf(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                         const DecodeBounds& bounds, hostio::RgbaImage& picture,
                         std::string& reason) {
    if (!bounds.separateProcess)
        return decodeHere(bytes, maxPixels, picture, reason);
    return decodeInChild(
        bounds, maxPixels,
        [&](hostio::RgbaImage& decoded, std::string& why) {
            return decodeHere(bytes, maxPixels, decoded, why);
        },
        picture, reason);
}

const char* picturesRead() {
    return "PNG, JPEG, GIF, BMP, TIFF, WebP, TGA, ICO, SVG, ...";
}

} // namespace picture
