#pragma once
// The system's libavformat, libavcodec and libavutil, loaded when a video is first asked for
// rather than at every start of the program: the three pull in over a hundred libraries, whose
// loading and binding would otherwise cost every run, with or without a video, about 50 ms.
// Every call of these libraries goes through libav(); the versions loaded are those whose
// headers this was built with.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace video {

#define PELUNDO3_LIBAV_CALLS(CALL)                                                                 \
    CALL(av_channel_layout_copy)                                                                   \
    CALL(av_channel_layout_default)                                                                \
    CALL(av_dict_free)                                                                             \
    CALL(av_dict_set)                                                                              \
    CALL(av_free)                                                                                  \
    CALL(av_freep)                                                                                 \
    CALL(av_frame_alloc)                                                                           \
    CALL(av_frame_free)                                                                            \
    CALL(av_frame_get_buffer)                                                                      \
    CALL(av_frame_make_writable)                                                                   \
    CALL(av_frame_unref)                                                                           \
    CALL(av_log_set_level)                                                                         \
    CALL(av_malloc)                                                                                \
    CALL(av_rescale_q)                                                                             \
    CALL(av_strerror)                                                                              \
    CALL(avcodec_alloc_context3)                                                                   \
    CALL(avcodec_find_encoder_by_name)                                                             \
    CALL(avcodec_free_context)                                                                     \
    CALL(avcodec_open2)                                                                            \
    CALL(avcodec_parameters_from_context)                                                          \
    CALL(avcodec_receive_packet)                                                                   \
    CALL(avcodec_send_frame)                                                                       \
    CALL(av_packet_alloc)                                                                          \
    CALL(av_packet_free)                                                                           \
    CALL(av_packet_rescale_ts)                                                                     \
    CALL(av_guess_format)                                                                          \
    CALL(av_interleaved_write_frame)                                                               \
    CALL(av_write_trailer)                                                                         \
    CALL(avformat_alloc_output_context2)                                                           \
    CALL(avformat_free_context)                                                                    \
    CALL(avformat_new_stream)                                                                      \
    CALL(avformat_write_header)                                                                    \
    CALL(avio_alloc_context)                                                                       \
    CALL(avio_context_free)                                                                        \
    CALL(avio_flush)

struct LibavCalls {
#define PELUNDO3_LIBAV_POINTER(name) decltype(&::name) name = nullptr;
    PELUNDO3_LIBAV_CALLS(PELUNDO3_LIBAV_POINTER)
#undef PELUNDO3_LIBAV_POINTER
};

// The libraries' functions, loaded on the first call (from any thread; once). Throws
// hostio::HostFailure with one line when a library or a function cannot be loaded.
const LibavCalls& libav();

} // namespace video
