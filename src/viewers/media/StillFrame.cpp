/*
 * Decodes one frame of a video with FFmpeg. stillFrame opens the file, picks the best video
 * stream, seeks to the key frame at or before the time and decodes forward, keeping the last frame
 * not later than the target. The frame's size is then corrected by its sample aspect ratio, fitted
 * to the bounds with the display rotation taken into account, converted to RGBA with swscale and
 * turned by quarter turns. Each FFmpeg object sits in a unique_ptr with a matching closer, so
 * every early failure return releases what was opened.
 */
#include "viewers/media/ModuleParts.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace viewers::media {

namespace {

// The FFmpeg free functions take a pointer to the pointer, so each closer passes the address of
// its own copy.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

// Turns an FFmpeg error code into its message text.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Stores the reason when the caller asked for one, and returns the null image.
QImage fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return {};
}

// Clockwise quarter turns that show the frame upright, from the stream's display matrix.
int quarterTurns(const AVStream* stream) {
    const std::uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) return 0;
    // The display matrix gives counterclockwise degrees. −90 gives one clockwise turn, and 270
    // gives lround(−3) % 4 = −3, plus 4 = 1. A negative remainder is moved into 0–3.
    long turns = std::lround(-counterClockwise / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

// Converts the frame to RGBA at the given size.
QImage toImage(const AVFrame* frame, QSize size, std::string* error) {
    // Converts the pixel format and resizes in one pass. SWS_AREA averages source pixels when
    // shrinking.
    std::unique_ptr<SwsContext, ScaleCloser> scaler(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), size.width(),
        size.height(), AV_PIX_FMT_RGBA, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler) return fail(error, "no conversion from the video's pixel format");
    QImage image(size, QImage::Format_RGBA8888);
    if (image.isNull()) return fail(error, "out of memory");
    // RGBA is packed, so only the first plane and stride are used, with the image's own line
    // length.
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

} // namespace

// Each failure returns the null image with a reason, through fail.
QImage stillFrame(const std::string& file, double seconds, QSize maxSize, std::string* error) {
    if (file.empty()) return fail(error, "no video file");
    AVFormatContext* rawFormat = nullptr;
    int rc = avformat_open_input(&rawFormat, file.c_str(), nullptr, nullptr);
    if (rc < 0) return fail(error, "cannot open " + file + ": " + avError(rc));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if ((rc = avformat_find_stream_info(format.get(), nullptr)) < 0)
        return fail(error, "no stream information: " + avError(rc));

    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return fail(error, "no video track");
    AVStream* stream = format->streams[index];

    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder) return fail(error, "out of memory");
    if ((rc = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0)
        return fail(error, "bad codec parameters: " + avError(rc));
    decoder->thread_count = 1; // the same frames on every machine
    if ((rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return fail(error, "cannot open the decoder: " + avError(rc));

    const AVRational tb = stream->time_base;
    // 2.5 s in a 1/90000 time base: 2500 ms becomes 225000 ticks, then the stream's start time is
    // added.
    std::int64_t target = av_rescale_q(std::llround(seconds * 1000.0), AVRational{1, 1000}, tb);
    if (stream->start_time != AV_NOPTS_VALUE) target += stream->start_time;
    // From the key frame at or before the time; when seeking fails, decoding starts at the top.
    if (av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(decoder.get());

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr kept(av_frame_alloc());
    if (!packet || !frame || !kept) return fail(error, "out of memory");
    bool haveKept = false;
    bool done = false;

    // Pulls every frame the decoder has ready. A frame later than the target ends the search
    // without replacing the kept frame. The first frame is kept even when it is late, a frame
    // exactly at the target is kept and ends the search, and frames without a timestamp are kept
    // but do not stop it.
    auto drain = [&]() {
        while (!done) {
            int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r < 0) return;
            std::int64_t pts = frame->best_effort_timestamp;
            if (haveKept && pts != AV_NOPTS_VALUE && pts > target) {
                done = true;
            } else {
                av_frame_unref(kept.get());
                av_frame_move_ref(kept.get(), frame.get());
                haveKept = true;
                if (pts != AV_NOPTS_VALUE && pts >= target) done = true;
            }
            av_frame_unref(frame.get());
        }
    };

    // Packets from other streams, and packets the decoder rejects, are skipped.
    while (!done && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    if (!done) {
        // At end of input a null packet makes the decoder release its buffered frames. So a video
        // shorter than the time yields its last frame.
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    if (!haveKept || kept->width <= 0 || kept->height <= 0) return fail(error, "no frame decoded");

    // Display size (sample aspect ratio applied), then the turn, then the fit.
    double width = kept->width;
    // A 720×576 frame with a sample aspect ratio of 16:15 has a display width of 768.
    double height = kept->height;
    AVRational sar = av_guess_sample_aspect_ratio(format.get(), stream, kept.get());
    if (sar.num > 0 && sar.den > 0) width = width * sar.num / sar.den;
    const int turns = quarterTurns(stream);
    const bool sideways = turns % 2 == 1;
    double shownW = sideways ? height : width;
    double shownH = sideways ? width : height;
    double scale = 1.0;
    // 1920×1080 turned once shows as 1080×1920. With bounds 400×400, the scale is 400/1080; the
    // height 711 is still too tall, so the scale becomes 400/1920. That converts to 400×225, then
    // turns to 225×400. A bound of zero or less does not limit its side, and the scale never
    // exceeds 1.
    if (maxSize.width() > 0 && shownW > maxSize.width()) scale = maxSize.width() / shownW;
    if (maxSize.height() > 0 && shownH * scale > maxSize.height())
        scale = maxSize.height() / shownH;
    QSize pixels(std::max(1L, std::lround(width * scale)),
                 std::max(1L, std::lround(height * scale)));

    QImage image = toImage(kept.get(), pixels, error);
    // A positive angle turns the image clockwise in Qt's y-down coordinates, undoing the stream's
    // rotation.
    if (image.isNull() || turns == 0) return image;
    return image.transformed(QTransform().rotate(90.0 * turns));
}

} // namespace viewers::media
