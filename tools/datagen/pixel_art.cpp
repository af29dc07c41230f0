// Pixel art from character maps: the shared palette and the sheets painted over it.
//
// A sheet source is a list of commands, one per line ('#' starting a word begins a comment):
//   sheet W H rgba|rgb        the canvas, first; every pixel starts as '.' (see-through)
//   grid TW TH COLUMNS        tiles of TW x TH, numbered along the rows, for tile and glyph
//   chars FIRST TEXT          the glyph of TEXT[k] lives in tile FIRST + k
//   style KEY VALUE ...       how glyph masks are painted: rowscale N (pixel rows per mask row),
//                             fill CHARS (top-to-bottom ramp), highlight C (top edges),
//                             shade C (bottom and right edges), outline C (the ring outside)
//   map X Y                   palette rows follow, up to "end"; painted with their top left at X, Y
//   tile INDEX                the same, at the top left of a grid tile
//   glyph CHAR                mask rows of '#' (ink) and '.' follow, up to "end"; painted in the
//                             style, centred in the tile of CHAR
//   disc CX CY R C            a filled circle of palette colour C, centre on the pixel corner CX,
//   CY copy SHEET SX SY W H DX DY  stamps the non-see-through pixels of an earlier sheet
// Inside a block every line up to "end" is a row; all rows of a block have the same width.
#include "pixel_art.h"

#include <cstdlib>

#include "text_source.h"

namespace datagen {
namespace {

struct GlyphStyle {
    int rowScale = 1;
    std::string fill;
    char highlight = 0;
    char shade = 0;
    char outline = 0;
};

struct Grid {
    int tileWidth = 0;
    int tileHeight = 0;
    int columns = 0;
};

class CSheetPainter {
  public:
    CSheetPainter(CSourceFile& sourceFile, const Palette& sheetPalette,
                  const std::map<std::string, Image>& earlierSheets)
        : file(sourceFile), palette(sheetPalette), earlier(earlierSheets) {}

    Image Paint() {
        SourceLine line;
        while (file.NextCommand(&line)) {
            const std::string& command = line.words[0];
            if (command != "sheet" && image.width == 0) {
                file.Fail(line, "the first command must be 'sheet'");
            }
            if (command == "sheet") {
                StartSheet(line);
            } else if (command == "grid") {
                file.ExpectWords(line, 4);
                grid.tileWidth = file.ParsePositive(line, line.words[1]);
                grid.tileHeight = file.ParsePositive(line, line.words[2]);
                grid.columns = file.ParsePositive(line, line.words[3]);
            } else if (command == "chars") {
                file.ExpectWords(line, 3);
                const int first = file.ParseInt(line, line.words[1]);
                for (std::size_t k = 0; k < line.words[2].size(); ++k) {
                    glyphTiles[line.words[2][k]] = first + static_cast<int>(k);
                }
            } else if (command == "style") {
                ReadStyle(line);
            } else if (command == "map") {
                file.ExpectWords(line, 3);
                PaintRows(line, file.ParseInt(line, line.words[1]),
                          file.ParseInt(line, line.words[2]));
            } else if (command == "tile") {
                file.ExpectWords(line, 2);
                int x = 0;
                int y = 0;
                TileOrigin(line, file.ParseInt(line, line.words[1]), &x, &y);
                PaintRows(line, x, y);
            } else if (command == "glyph") {
                PaintGlyph(line);
            } else if (command == "disc") {
                PaintDisc(line);
            } else if (command == "copy") {
                CopyFromSheet(line);
            } else {
                file.Fail(line, "unknown command '" + command + "'");
            }
        }
        if (image.width == 0) {
            file.FailAtEnd("no 'sheet' command");
        }
        return image;
    }

  private:
    Rgba Colour(const SourceLine& line, char code) {
        const auto found = palette.find(code);
        if (found == palette.end()) {
            file.Fail(line, std::string("'") + code + "' is not in the palette");
        }
        return found->second;
    }

    void Put(const SourceLine& line, int x, int y, Rgba colour) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
            file.Fail(line, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                " lies outside the sheet");
        }
        if (!image.hasAlpha && colour.a != 0) {
            // In an RGB sheet black means "not drawn", so ink must never be pure black.
            if (colour.a != 255 || (colour.r == 0 && colour.g == 0 && colour.b == 0)) {
                file.Fail(line, "an RGB sheet takes only opaque colours other than pure black");
            }
        }
        image.At(x, y) = colour;
    }

    void StartSheet(const SourceLine& line) {
        file.ExpectWords(line, 4);
        if (image.width != 0) {
            file.Fail(line, "a second 'sheet'");
        }
        image.width = file.ParsePositive(line, line.words[1]);
        image.height = file.ParsePositive(line, line.words[2]);
        if (line.words[3] != "rgba" && line.words[3] != "rgb") {
            file.Fail(line, "the sheet is 'rgba' or 'rgb'");
        }
        image.hasAlpha = line.words[3] == "rgba";
        image.pixels.assign(static_cast<std::size_t>(image.width * image.height), Rgba{});
    }

    void ReadStyle(const SourceLine& line) {
        if (line.words.size() % 2 != 1) {
            file.Fail(line, "'style' takes key and value pairs");
        }
        for (std::size_t i = 1; i < line.words.size(); i += 2) {
            const std::string& key = line.words[i];
            const std::string& value = line.words[i + 1];
            if (key == "rowscale") {
                style.rowScale = file.ParsePositive(line, value);
            } else if (key == "fill") {
                style.fill = value;
            } else if (key == "highlight" || key == "shade" || key == "outline") {
                if (value.size() != 1) {
                    file.Fail(line, "'" + key + "' takes one palette character");
                }
                Colour(line, value[0]);
                (key == "highlight" ? style.highlight
                 : key == "shade"   ? style.shade
                                    : style.outline) = value[0];
            } else {
                file.Fail(line, "unknown style key '" + key + "'");
            }
        }
        for (char code : style.fill) {
            Colour(line, code);
        }
    }

    void TileOrigin(const SourceLine& line, int index, int* x, int* y) {
        if (grid.columns == 0) {
            file.Fail(line, "tiles need a 'grid' first");
        }
        if (index < 0) {
            file.Fail(line, "a tile index is not negative");
        }
        *x = grid.tileWidth * (index % grid.columns);
        *y = grid.tileHeight * (index / grid.columns);
    }

    // Reads the rows of a block up to "end"; all of the same width.
    std::vector<SourceLine> ReadBlock(const SourceLine& start) {
        std::vector<SourceLine> rows;
        SourceLine row;
        while (file.NextRow(&row)) {
            if (row.raw == "end") {
                if (rows.empty()) {
                    file.Fail(start, "an empty block");
                }
                return rows;
            }
            if (row.raw.empty()) {
                file.Fail(row, "an empty row inside a block");
            }
            if (!rows.empty() && row.raw.size() != rows[0].raw.size()) {
                file.Fail(row, "this row is " + std::to_string(row.raw.size()) +
                                   " wide, the block's first row " +
                                   std::to_string(rows[0].raw.size()));
            }
            rows.push_back(row);
        }
        file.Fail(start, "this block has no 'end'");
    }

    void PaintRows(const SourceLine& line, int x, int y) {
        const std::vector<SourceLine> rows = ReadBlock(line);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& text = rows[r].raw;
            for (std::size_t c = 0; c < text.size(); ++c) {
                Put(rows[r], x + static_cast<int>(c), y + static_cast<int>(r),
                    Colour(rows[r], text[c]));
            }
        }
    }

    // A mask painted in the glyph style: a top-to-bottom fill ramp, lit top edges, shaded bottom
    // and right edges, and a ring of outline around the whole letter.
    void PaintGlyph(const SourceLine& line) {
        file.ExpectWords(line, 2);
        if (line.words[1].size() != 1 || glyphTiles.count(line.words[1][0]) == 0) {
            file.Fail(line, "'" + line.words[1] + "' is not one of the 'chars'");
        }
        if (style.fill.empty() || style.outline == 0 || style.highlight == 0 || style.shade == 0) {
            file.Fail(line, "glyphs need a full 'style' first");
        }
        int tileX = 0;
        int tileY = 0;
        TileOrigin(line, glyphTiles[line.words[1][0]], &tileX, &tileY);
        const std::vector<SourceLine> block = ReadBlock(line);
        std::vector<std::string> rows;
        for (const SourceLine& row : block) {
            if (row.raw.find_first_not_of("#.") != std::string::npos) {
                file.Fail(row, "glyph rows hold only '#' and '.'");
            }
            rows.push_back(row.raw);
        }
        const int width = static_cast<int>(rows[0].size());
        const int height = static_cast<int>(rows.size()) * style.rowScale;
        if (width + 2 > grid.tileWidth || height + 2 > grid.tileHeight) {
            file.Fail(line, "the glyph and its outline do not fit the tile");
        }
        const auto ink = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height &&
                   rows[static_cast<std::size_t>(y / style.rowScale)]
                       [static_cast<std::size_t>(x)] == '#';
        };
        const int left = tileX + (grid.tileWidth - width) / 2;
        const int top = tileY + (grid.tileHeight - height) / 2;
        for (int y = -1; y <= height; ++y) {
            for (int x = -1; x <= width; ++x) {
                char code = 0;
                if (ink(x, y)) {
                    if (!ink(x, y - 1)) {
                        code = style.highlight;
                    } else if (!ink(x, y + 1) || !ink(x + 1, y)) {
                        code = style.shade;
                    } else {
                        code = style.fill[static_cast<std::size_t>(y) * style.fill.size() /
                                          static_cast<std::size_t>(height)];
                    }
                } else {
                    for (int dy = -1; dy <= 1 && code == 0; ++dy) {
                        for (int dx = -1; dx <= 1 && code == 0; ++dx) {
                            if (ink(x + dx, y + dy)) {
                                code = style.outline;
                            }
                        }
                    }
                }
                if (code != 0) {
                    Put(line, left + x, top + y, Colour(line, code));
                }
            }
        }
    }

    void PaintDisc(const SourceLine& line) {
        file.ExpectWords(line, 5);
        const int cx = file.ParseInt(line, line.words[1]);
        const int cy = file.ParseInt(line, line.words[2]);
        const int radius = file.ParsePositive(line, line.words[3]);
        if (line.words[4].size() != 1) {
            file.Fail(line, "a disc takes one palette character");
        }
        const Rgba colour = Colour(line, line.words[4][0]);
        // Pixel centres lie at half steps, so the test runs on doubled coordinates.
        for (int y = cy - radius; y < cy + radius; ++y) {
            for (int x = cx - radius; x < cx + radius; ++x) {
                const int dx = 2 * (x - cx) + 1;
                const int dy = 2 * (y - cy) + 1;
                if (dx * dx + dy * dy <= 4 * radius * radius) {
                    Put(line, x, y, colour);
                }
            }
        }
    }

    void CopyFromSheet(const SourceLine& line) {
        file.ExpectWords(line, 8);
        const auto found = earlier.find(line.words[1]);
        if (found == earlier.end()) {
            file.Fail(line, "'" + line.words[1] + "' is not a sheet painted before this one");
        }
        const Image& source = found->second;
        const int sx = file.ParseInt(line, line.words[2]);
        const int sy = file.ParseInt(line, line.words[3]);
        const int w = file.ParsePositive(line, line.words[4]);
        const int h = file.ParsePositive(line, line.words[5]);
        const int dx = file.ParseInt(line, line.words[6]);
        const int dy = file.ParseInt(line, line.words[7]);
        if (sx < 0 || sy < 0 || sx + w > source.width || sy + h > source.height) {
            file.Fail(line, "the rectangle lies outside '" + line.words[1] + "'");
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba& pixel = source.At(sx + x, sy + y);
                if (pixel.a != 0) {
                    Put(line, dx + x, dy + y, pixel);
                }
            }
        }
    }

    CSourceFile& file;
    const Palette& palette;
    const std::map<std::string, Image>& earlier;
    Image image;
    Grid grid;
    GlyphStyle style;
    std::map<char, int> glyphTiles;
};

}  // namespace

// The palette source: "CHAR RRGGBB" for an opaque colour or "CHAR RRGGBBAA" with alpha, in hex.
Palette ReadPalette(const std::string& path) {
    CSourceFile file(path);
    Palette palette;
    SourceLine line;
    while (file.NextCommand(&line)) {
        const std::string& hex = line.words.size() == 2 ? line.words[1] : std::string();
        if (line.words.size() != 2 || line.words[0].size() != 1 ||
            (hex.size() != 6 && hex.size() != 8) ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            file.Fail(line, "expected 'CHAR RRGGBB' or 'CHAR RRGGBBAA'");
        }
        if (palette.count(line.words[0][0]) != 0) {
            file.Fail(line, "'" + line.words[0] + "' is given twice");
        }
        const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
        const unsigned long rgba = hex.size() == 6 ? (value << 8) | 0xFFul : value;
        palette[line.words[0][0]] =
            Rgba{static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                 static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
    }
    return palette;
}

Image PaintSheet(const std::string& path, const Palette& palette,
                 const std::map<std::string, Image>& earlier) {
    CSourceFile file(path);
    return CSheetPainter(file, palette, earlier).Paint();
}

Image Enlarge(const Image& image, int factor) {
    Image large;
    large.width = image.width * factor;
    large.height = image.height * factor;
    large.hasAlpha = image.hasAlpha;
    large.pixels.resize(static_cast<std::size_t>(large.width * large.height));
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            large.At(x, y) = image.At(x / factor, y / factor);
        }
    }
    return large;
}

}  // namespace datagen
