// The rows of the back screen that changed since the frame a window shows: most of a frame is
// still sky, so a backend's present sends only the bands that differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kit {

// For each band of rows for which changed(row) holds, top to bottom, calls
// drawBand(firstRow, rowCount), which returns false where it could not draw. False at once when
// a band could not be drawn.
template <typename Changed, typename DrawBand>
bool DrawChangedRows(int height, Changed changed, DrawBand drawBand) {
    for (int y = 0; y < height;) {
        if (!changed(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < height && changed(end)) {
            ++end;
        }
        if (!drawBand(y, end - y)) {
            return false;
        }
        y = end;
    }
    return true;
}

// Called by a backend's present with `shown`, its copy of the picture the window shows. For
// each band of changed rows, top to bottom, calls drawBand(firstRow, rowCount), which returns
// false where it could not draw, then copies the band into `shown`. Returns false at once when
// `shown` is not a whole width x height picture (the window needs a whole redraw) or a band
// could not be drawn.
template <typename DrawBand>
bool DrawChangedBands(const std::uint32_t* picture, int width, int height,
                      std::vector<std::uint32_t>& shown, DrawBand drawBand) {
    const auto w = static_cast<std::size_t>(width);
    if (shown.size() != w * static_cast<std::size_t>(height)) {
        return false;
    }
    const std::size_t rowBytes = w * sizeof *picture;
    const auto changed = [&](int row) {
        const std::size_t at = static_cast<std::size_t>(row) * w;
        return std::memcmp(picture + at, shown.data() + at, rowBytes) != 0;
    };
    return DrawChangedRows(height, changed, [&](int firstRow, int rows) {
        if (!drawBand(firstRow, rows)) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(firstRow) * w;
        std::memcpy(shown.data() + at, picture + at, rowBytes * static_cast<std::size_t>(rows));
        return true;
    });
}

}  // namespace kit
