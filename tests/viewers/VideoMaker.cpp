/*
 * Writes a QuickTime file of MPEG-4 video for tests. The video is solid-colour frames at 30 per
 * second, one colour per second, cycling through the given list, with an optional display rotation
 * recorded on the stream. makeVideo sets up the muxer, encoder, frame and packet, all owned by an
 * Output so that every early return frees them. It then converts each colour to limited-range YUV,
 * fills a frame, sends it, and drains the packets the encoder has ready into the file. It returns
 * nullopt on success or a short message naming the step that failed.
 */
#include "VideoMaker.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

namespace viewers_test {

namespace {

// Holds the FFmpeg objects for one output; the destructor frees whatever was allocated, the free
// functions taking pointers to the pointers and ignoring null.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        // The file handle is closed only if it was opened, before the format context is freed.
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Clamps to 0..255 and rounds to the nearest integer: white (255, 255, 255) gives a luma of 16 +
// 0.859 × 255 = 235.0, so 235.
int clamp8(double v) {
    return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

std::optional<std::string> drain(Output& o, AVStream* stream) {
    while (true) {
        int rc = avcodec_receive_packet(o.encoder, o.packet);
        // EAGAIN means the encoder wants more input and EOF that it has been flushed; both end
        // this round without error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return std::nullopt;
        if (rc < 0) return "encode failed";
        // Packet times are in the encoder's 1/30 time base and are converted to the stream's,
        // which the muxer may change when writing the header.
        av_packet_rescale_ts(o.packet, o.encoder->time_base, stream->time_base);
        o.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(o.format, o.packet) < 0) return "write failed";
    }
}

} // namespace

std::optional<std::string> makeVideo(const std::filesystem::path& file, int width, int height,
                                     const std::vector<QColor>& colours, double seconds,
                                     double displayRotation) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return "no encoder for MPEG-4 in this FFmpeg build";
    Output o;
    if (avformat_alloc_output_context2(&o.format, nullptr, "mov", file.c_str()) < 0 || !o.format)
        return "no QuickTime muxer";
    AVStream* stream = avformat_new_stream(o.format, nullptr);
    o.encoder = avcodec_alloc_context3(codec);
    o.frame = av_frame_alloc();
    o.packet = av_packet_alloc();
    if (!stream || !o.encoder || !o.frame || !o.packet) return "out of memory";
    o.encoder->width = width;
    o.encoder->height = height;
    o.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // A 1/30 time base makes each frame's pts its index.
    o.encoder->time_base = AVRational{1, 30};
    o.encoder->framerate = AVRational{30, 1};
    o.encoder->gop_size = 10;
    o.encoder->bit_rate = 400000;
    o.encoder->thread_count = 1;
    if (o.format->oformat->flags & AVFMT_GLOBALHEADER)
        o.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(o.encoder, codec, nullptr) < 0) return "no encoder: cannot open MPEG-4";
    // Stream parameters are copied only after the encoder is opened, so they include what opening
    // filled in.
    avcodec_parameters_from_context(stream->codecpar, o.encoder);
    stream->time_base = o.encoder->time_base;
    if (displayRotation != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        if (!matrix) return "out of memory";
        av_display_rotation_set(matrix, displayRotation);
    }
    if (avio_open(&o.format->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write file";
    if (avformat_write_header(o.format, nullptr) < 0) return "cannot write header";

    o.frame->format = AV_PIX_FMT_YUV420P;
    o.frame->width = width;
    o.frame->height = height;
    if (av_frame_get_buffer(o.frame, 0) < 0) return "out of memory";
    // The frame count rounds seconds × 30: 2.5 s gives 75 frames.
    const int frames = static_cast<int>(std::lround(seconds * 30));
    for (int i = 0; i < frames; ++i) {
        if (av_frame_make_writable(o.frame) < 0) return "frame busy";
        // The colour changes every 30 frames and wraps: with two colours, frames 0-29 use the
        // first, 30-59 the second and 60-74 the first again.
        QColor c = colours[static_cast<std::size_t>(i / 30) % colours.size()];
        // BT.601, limited range.
        const double r = c.red(), g = c.green(), b = c.blue();
        // Pure red (255, 0, 0) gives Y 82, U 90 and V 240 after rounding.
        const int y = clamp8(16 + 0.257 * r + 0.504 * g + 0.098 * b);
        const int u = clamp8(128 - 0.148 * r - 0.291 * g + 0.439 * b);
        const int v = clamp8(128 + 0.439 * r - 0.368 * g - 0.071 * b);
        // Rows are addressed through linesize, which may be larger than the width because of
        // padding.
        for (int row = 0; row < height; ++row)
            std::fill_n(o.frame->data[0] + row * o.frame->linesize[0], width, y);
        // In 4:2:0 the chroma planes are half size in both directions.
        for (int row = 0; row < height / 2; ++row) {
            std::fill_n(o.frame->data[1] + row * o.frame->linesize[1], width / 2, u);
            std::fill_n(o.frame->data[2] + row * o.frame->linesize[2], width / 2, v);
        }
        o.frame->pts = i;
        if (avcodec_send_frame(o.encoder, o.frame) < 0) return "encode failed";
        if (auto e = drain(o, stream)) return e;
    }
    // A null frame flushes the encoder, and the final drain writes the packets it still holds.
    avcodec_send_frame(o.encoder, nullptr);
    if (auto e = drain(o, stream)) return e;
    if (av_write_trailer(o.format) < 0) return "cannot write trailer";
    return std::nullopt;
}

} // namespace viewers_test
