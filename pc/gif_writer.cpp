#include "gif_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "recording_timeline.h"
#include "screenshot.h"

namespace pc {

namespace {

constexpr int64_t min_delay_cs = RecordingTimeline::min_delay_cs;
constexpr int graphics_extension_length = 4;
// Each frame is drawn over the one before, which stays where the new one does not cover it.
constexpr uint8_t keep_previous = DISPOSE_DO_NOT << 2;
// Where the delay sits in the graphics control extension: after the introducer, the
// label, the block length and the flags.
constexpr int64_t delay_offset = 4;

// Writes all of `bytes` at `offset`. Async-signal-safe.
bool write_at(int fd, const uint8_t *bytes, size_t length, int64_t offset) {
    while (length > 0) {
        ssize_t n = ::pwrite(fd, bytes, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool write_delay(int fd, int64_t at, int64_t delay_cs) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(delay_cs), static_cast<uint8_t>(delay_cs >> 8)};
    return write_at(fd, bytes, sizeof bytes, at);
}

}  // namespace

GifWriter::~GifWriter() {
    abandon();
}

int GifWriter::output(GifFileType *gif, const GifByteType *bytes, int length) {
    auto *self = static_cast<GifWriter *>(gif->UserData);
    self->buffer_.insert(self->buffer_.end(), bytes, bytes + length);
    return length;
}

bool GifWriter::write_out() {
    const int64_t end = end_.load();
    if (!write_at(fd_.load(), buffer_.data(), buffer_.size(), end)) return false;
    end_.store(end + static_cast<int64_t>(buffer_.size()));
    buffer_.clear();
    return true;
}

bool GifWriter::open(const std::string &path) {
    path_ = path;
    temporary_ = temporary_path(path);
    int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_.store(fd);
    int error = 0;
    gif_ = EGifOpen(this, output, &error);
    colour_map_ = GifMakeMapObject(dac_entries, nullptr);
    if (!gif_ || !colour_map_) {
        abandon();
        errno = ENOMEM;
        return false;
    }
    EGifSetGifVersion(gif_, true);
    // Played over and over, as an animation on a web page is expected to be.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop_forever[] = {1, 0, 0};
    if (EGifPutScreenDesc(gif_, screen_width, screen_height, 8, 0, nullptr) != GIF_OK ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, netscape) != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
        abandon();
        errno = ENOMEM;
        return false;
    }
    if (!write_out()) {
        int saved = errno;
        abandon();
        errno = saved;
        return false;
    }
    return true;
}

// The bounds of the pixels whose colour differs from the file's picture.
GifWriter::Rect GifWriter::changed(const std::array<uint32_t, dac_entries> &colours,
                                   const uint8_t *pixels) const {
    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t *now = pixels + y * screen_width;
        const uint8_t *before = last_->pixels.data() + y * screen_width;
        int first = 0;
        while (first < screen_width && colours[now[first]] == last_colours_[before[first]]) ++first;
        if (first == screen_width) continue;
        int last = screen_width - 1;
        while (colours[now[last]] == last_colours_[before[last]]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool GifWriter::put_frame(const std::array<uint32_t, dac_entries> &colours, const uint8_t *pixels,
                          Rect rect, int64_t start_cs, bool recode) {
    for (int i = 0; i < dac_entries; ++i) {
        colour_map_->Colors[i] = {static_cast<GifByteType>(colours[i] >> 16),
                                  static_cast<GifByteType>(colours[i] >> 8),
                                  static_cast<GifByteType>(colours[i])};
    }
    // The delay is the shortest until the next frame says how long this one lasts.
    GifByteType control[graphics_extension_length] = {keep_previous,
                                                      static_cast<GifByteType>(min_delay_cs), 0, 0};
    const int64_t at = end_.load();
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) != GIF_OK ||
        EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, colour_map_) !=
            GIF_OK) {
        errno = ENOMEM;
        return false;
    }
    // The image descriptor ends with the code size, which is the same for every frame;
    // the coded pixels follow.
    if (!recode) {
        buffer_.insert(buffer_.end(), coded_.begin(), coded_.end());
    } else {
        const size_t coded_at = buffer_.size();
        // giflib masks the line it is given in place.
        std::array<GifPixelType, screen_width> line;
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            std::copy_n(pixels + y * screen_width + rect.left, rect.width, line.begin());
            if (EGifPutLine(gif_, line.data(), rect.width) != GIF_OK) {
                errno = ENOMEM;
                return false;
            }
        }
        coded_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(coded_at), buffer_.end());
        coded_rect_ = rect;
    }
    // The handler may come between any two of these: it finds the file whole either way.
    const int64_t length = static_cast<int64_t>(buffer_.size());
    if (!write_at(fd_.load(), buffer_.data(), buffer_.size(), at)) return false;
    buffer_.clear();
    last_start_cs_.store(start_cs);
    delay_at_.store(at + delay_offset);
    end_.store(at + length);
    return true;
}

bool GifWriter::lengthen_last(int64_t until_cs) {
    int64_t start = last_start_cs_.load();
    while (until_cs - start > max_delay_cs) {
        if (!write_delay(fd_.load(), delay_at_.load(), max_delay_cs)) return false;
        start += max_delay_cs;
        // One pixel as it is: a frame that changes nothing.
        if (!put_frame(last_colours_, last_->pixels.data(), {0, 0, 1, 1}, start, true))
            return false;
    }
    return write_delay(fd_.load(), delay_at_.load(), std::max(until_cs - start, min_delay_cs));
}

bool GifWriter::add(const Frame &frame, int64_t start_cs) {
    const std::array<uint32_t, dac_entries> colours = frame_colours(frame);
    Rect rect{0, 0, screen_width, screen_height};
    bool recode = true;
    if (last_) {
        rect = changed(colours, frame.pixels.data());
        if (rect.width == 0) return true;
        if (!lengthen_last(start_cs)) return false;
        // The same pixels in new colours, as in a fade: the part coded last is coded
        // already, whatever its colours.
        const Rect &c = coded_rect_;
        if (frame.pixels == last_->pixels && rect.left >= c.left && rect.top >= c.top &&
            rect.left + rect.width <= c.left + c.width &&
            rect.top + rect.height <= c.top + c.height) {
            rect = c;
            recode = false;
        }
    }
    if (!put_frame(colours, frame.pixels.data(), rect, start_cs, recode)) return false;
    last_ = frame;
    last_colours_ = colours;
    return true;
}

bool GifWriter::finish(int64_t end_cs) {
    if (fd_.load() < 0) return false;
    bool ok = !last_ || lengthen_last(end_cs);
    int error = 0;
    ok = EGifCloseFile(gif_, &error) == GIF_OK && ok;
    gif_ = nullptr;
    ok = ok && write_out();
    return close_file(ok);
}

void GifWriter::abandon() {
    if (gif_) {
        int error = 0;
        EGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }
    if (colour_map_) {
        GifFreeMapObject(colour_map_);
        colour_map_ = nullptr;
    }
    close_file(false);
}

bool GifWriter::close_file(bool keep) {
    int fd = fd_.exchange(-1);
    if (fd < 0) return false;
    int saved = errno;
    keep = ::close(fd) == 0 && keep;
    keep = keep && std::rename(temporary_.c_str(), path_.c_str()) == 0;
    if (!keep) {
        saved = errno;
        ::unlink(temporary_.c_str());
    }
    errno = saved;
    return keep;
}

void GifWriter::finish_from_signal(int64_t end_cs) {
    int fd = fd_.exchange(-1);
    if (fd < 0) return;
    const int64_t end = end_.load();
    const int64_t at = delay_at_.load();
    const uint8_t trailer = 0x3B;
    bool ok =
        at < 0 ||
        write_delay(fd, at, std::clamp(end_cs - last_start_cs_.load(), min_delay_cs, max_delay_cs));
    ok = ok && write_at(fd, &trailer, 1, end) && ::ftruncate(fd, end + 1) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary_.c_str(), path_.c_str()) != 0) ::unlink(temporary_.c_str());
}

}  // namespace pc
