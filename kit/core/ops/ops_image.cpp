// The image operations: the handles the kit issues, each a view of a decoded sheet, and the
// drawing of one onto the current draw target.
#include "kit/core/ops/ops_image.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kit/core/image.h"
#include "kit/core/kit_state.h"
#include "kit/core/screen.h"
#include "kit/core/whole_file.h"
#include "kit/kit.h"

namespace {

// Views are only appended or dropped all together, so a handle keeps its view until ForgetImages.
std::vector<kit::ImageView> images;  // handle = index
kit::DrawObserver drawObserver = nullptr;

bool ValidImage(int handle) {
    return handle >= 0 && static_cast<std::size_t>(handle) < images.size();
}

}  // namespace

namespace kit {
void ForgetImages() {
    images.clear();
}
void SetDrawObserver(DrawObserver observer) {
    drawObserver = observer;
}
}  // namespace kit

int LoadImageFile(const char* path, int /*mode*/) {
    std::vector<std::uint8_t> bytes;
    auto sheet = std::make_shared<kit::Sheet>();
    if (!kit::KitStarted() || path == nullptr || !kit::ReadWholeFile(path, &bytes) ||
        !kit::DecodePng(bytes.data(), bytes.size(), sheet.get())) {
        kit::ReportLoadFailure("image", path != nullptr ? path : "");
        return -1;
    }
    // The size is read before the move below leaves sheet empty.
    const int width = sheet->width;
    const int height = sheet->height;
    images.push_back(kit::ImageView{std::move(sheet), 0, 0, width, height});
    return static_cast<int>(images.size() - 1);
}

int CutImage(int x, int y, int width, int height, int source) {
    // A negative corner or an empty size is refused, while a size past the source's edge is
    // trimmed below.
    if (!ValidImage(source) || x < 0 || y < 0 || width <= 0 || height <= 0) {
        return -1;
    }
    // push_back may reallocate and leave this reference dangling, so cut is built whole before it
    // is appended.
    const kit::ImageView& from = images[static_cast<std::size_t>(source)];
    if (x >= from.width || y >= from.height) {
        return -1;
    }
    // Offsets add up, so a cut of a cut still addresses the shared sheet: from a view at x 32, 64
    // wide, asking for x 48, width 32 gives sheet x 80, width 16.
    kit::ImageView cut{from.sheet, from.x + x, from.y + y, std::min(width, from.width - x),
                       std::min(height, from.height - y)};
    images.push_back(std::move(cut));
    return static_cast<int>(images.size() - 1);
}

int DrawImage(int x, int y, int handle, int transparent) {
    // The observer runs before the checks, so it also sees bad handles and draws with no target.
    if (drawObserver != nullptr) {
        drawObserver(handle, x, y);
    }
    kit::Screen* target = kit::DrawTarget();
    if (!ValidImage(handle) || target == nullptr) {
        return -1;
    }
    kit::Blit(*target, images[static_cast<std::size_t>(handle)], x, y, transparent != 0);
    return 0;
}
