// Decoded image sheets and the handles that view them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/core/screen.h"

namespace kit {

// A decoded sheet: straight (non-premultiplied) 0xAARRGGBB pixels.
struct Sheet {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;  // an alpha channel or a tRNS chunk: blend by alpha, else key out black
    std::vector<std::uint32_t> pixels;
};

// The largest sheet the kit accepts, so a damaged header cannot ask for gigabytes.
constexpr int kMaxSheetSide = 4096;

// Decodes a PNG through the platform's pixel decoder (kit/core/backend.h), having decided
// itself whether the file is whole and whether the sheet has alpha. Called by LoadImageFile and
// by the SDL backend for the window icon. False for anything else, for a damaged file or for a
// side above kMaxSheetSide.
bool DecodePng(const std::uint8_t* bytes, std::size_t size, Sheet* out);

// A handle's view: a rectangle of a shared sheet.
struct ImageView {
    std::shared_ptr<const Sheet> sheet;
    int x = 0, y = 0, width = 0, height = 0;
};

// Draws a view onto a screen at (x, y), clipped; see DrawImage in kit.h.
void Blit(Screen& target, const ImageView& view, int x, int y, bool transparent);

}  // namespace kit
