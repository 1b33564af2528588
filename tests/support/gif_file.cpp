/*
 * Decodes a whole GIF with giflib and replays it on one RGB canvas, keeping a copy of the canvas
 * after each frame. The result is empty when the file can't be opened or decoded, or when a frame
 * has no colour map or reaches outside the screen.
 */
#include "support/gif_file.h"

#include <gif_lib.h>

#include <cstring>

namespace testing_support {

std::optional<Gif> read_gif(const std::filesystem::path &path) {
    int error = 0;
    GifFileType *file = DGifOpenFileName(path.c_str(), &error);
    if (!file) return std::nullopt;
    std::optional<Gif> gif;
    if (DGifSlurp(file) == GIF_OK) {
        gif.emplace();
        gif->width = file->SWidth;
        gif->height = file->SHeight;
        // Starts black and is carried from frame to frame, so a pixel that no frame has drawn
        // stays black.
        std::vector<uint8_t> canvas(static_cast<size_t>(file->SWidth) * file->SHeight * 3, 0);
        for (int i = 0; i < file->ImageCount; ++i) {
            const SavedImage &image = file->SavedImages[i];
            const GifImageDesc &d = image.ImageDesc;
            // A frame's own colour map takes precedence over the file's shared one.
            const ColorMapObject *map = d.ColorMap ? d.ColorMap : file->SColorMap;
            GraphicsControlBlock control{};
            // Without a control block giflib sets the transparent colour to -1, which no index
            // equals, and the delay to 0.
            DGifSavedExtensionToGCB(file, i, &control);
            for (int e = 0; e < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock &b = image.ExtensionBlocks[e];
                if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                    std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
                    gif->loops = true;
            }
            // Checked before drawing, because the writes below rely on the frame lying within the
            // canvas.
            if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > file->SWidth ||
                d.Top + d.Height > file->SHeight) {
                gif.reset();
                break;
            }
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[y * d.Width + x];
                    // A skipped pixel keeps what the earlier frames left there.
                    if (index == control.TransparentColor || index >= map->ColorCount) continue;
                    const GifColorType c = map->Colors[index];
                    // On a screen 4 wide, a frame at left 1, top 1 puts its pixel x 2, y 0 at (1 *
                    // 4 + 1 + 2) * 3 = 21.
                    uint8_t *out = &canvas[((d.Top + y) * file->SWidth + d.Left + x) * 3];
                    out[0] = c.Red;
                    out[1] = c.Green;
                    out[2] = c.Blue;
                }
            }
            GifFrame frame;
            frame.picture = {file->SWidth, file->SHeight, 0, canvas};
            frame.delay_cs = control.DelayTime;
            frame.left = d.Left;
            frame.top = d.Top;
            frame.width = d.Width;
            frame.height = d.Height;
            gif->frames.push_back(std::move(frame));
        }
    }
    DGifCloseFile(file, &error);
    return gif;
}

}  // namespace testing_support
