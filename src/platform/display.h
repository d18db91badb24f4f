// The display the planner draws on: an 8-bit indexed framebuffer emulating one
// PC display adapter (VGA 640x480x16, EGA 640x350x16 or CGA 640x200x2), with our
// own rasteriser, the adapter's character service for text cells, and a backend
// that shows it (an SDL2 window, or a headless one for tests).
//
// The adapter is chosen by ZWR_ADAPTER=vga|ega|cga (default vga); the backend by
// ZWR_DISPLAY when graphics start (backend.h; default: the window); an unknown
// adapter name means no graphics mode at all. Coordinates are physical pixels, (0,0) top left, plus
// the view origin. Colours are palette indexes 0..15 (on the 2-colour adapter
// only bit 0 counts: 1 shows white).
#pragma once
#include <cstdint>

namespace zwr {

// BIOS video mode numbers.
constexpr int16_t biosModeText80 = 3;   // 80x25 colour text, the start mode
constexpr int16_t biosModeCga640 = 6;   // 640x200, 2 colours
constexpr int16_t biosModeEga640 = 16;  // 640x350, 16 colours
constexpr int16_t biosModeVga640 = 18;  // 640x480, 16 colours

// Special arguments of displaySetMode.
constexpr int16_t displayModeHighest = -3;  // highest-resolution graphics mode of the adapter
constexpr int16_t displayModeDefault = -1;  // the mode that was current when the program started

struct DisplayConfig {
    int16_t width;  // pixels (text mode: 0)
    int16_t height;
    int16_t textColumns;
    int16_t textRows;
    int16_t colours;  // 16, 2; text mode: 16
    int16_t mode;     // BIOS mode number of the current mode
};

struct DisplayPoint {
    int16_t x, y;
};

// Mode. Returns non-zero on success, 0 on failure (no display, unknown mode).
// Setting a graphics mode opens the backend (window) and clears the screen to
// colour 0, the text shadow, pen, cursor and view origin; the viewport becomes
// the whole screen and the colour the highest one. A graphics mode is refused
// (0, nothing touched) when ZWR_ADAPTER names no known adapter, when the mode
// number is one the adapter lacks (a VGA also offers 16 and 6, an EGA 6), or
// when the backend cannot show it (the window backend finds no X11/Wayland
// display, or ZWR_DISPLAY names no registered backend). Setting a text mode
// (displayModeDefault or biosModeText80) hides the graphics (the window
// closes); in text mode all drawing and character output is ignored.
int16_t displaySetMode(int16_t mode);
// Why the last graphics mode was refused, one English sentence for stderr
// (which ZWR_ADAPTER or ZWR_DISPLAY value is unknown and the values allowed,
// or the backend's reason, e.g. no DISPLAY/WAYLAND_DISPLAY); "" after a
// graphics mode was set. Text modes leave it as it was.
const char* displayModeRefusal();
void displayGetConfig(DisplayConfig* config);

// Drawing state and primitives. All are clipped to the
// viewport (edges included) and to the screen; nothing is an error.
void displaySetColor(int16_t colour);
void displayMoveTo(int16_t x, int16_t y);
void displayLineTo(int16_t x, int16_t y);
void displaySetPixel(int16_t x, int16_t y);
void displayRectangle(bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2);  // corners inclusive
void displayPolygon(bool filled, const DisplayPoint* points, int16_t count);         // count >= 3, closed
// The clip rectangle in physical pixels, edges included, cut to the screen
// (corners in either order). It does not move the view origin.
void displaySetViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Logical (0,0) lies at physical (x,y): added to every later drawing coordinate.
void displaySetViewOrigin(int16_t x, int16_t y);

// The character service in graphics mode (page 0). Cells are cellWidth x
// cellHeight pixels (8x16 VGA, 8x14 EGA, 8x8 CGA) with code page 437 glyphs.
void displaySetCursor(int16_t column, int16_t row);
// Writes the character `count` times from the cursor onward, continuing on
// the next row at the end of a row and stopping at the end of the screen (the
// cursor does not move). colour bit 7 clear: opaque (glyph pixels in the
// colour, the rest of each cell 0); bit 7 set: glyph pixels XOR (colour &
// 0x7F). The viewport does not apply.
void displayWriteChar(uint8_t ch, uint8_t colour, int16_t count);
// Scrolls the text window (inclusive cells) by `lines` lines: up when up is
// true (content moves toward the top), else down; uncovered lines are filled
// with fillColour. 0 lines, or more than the window has, clears the window.
void displayScrollText(bool up, int16_t lines, int16_t left, int16_t top, int16_t right, int16_t bottom,
                       uint8_t fillColour);

// Shadow of the text cells, for tests and snapshots: the character last
// written into each cell and its glyph and cell colours as they now show.
//   - opaque character c in colour k: {c, k, 0};
//   - opaque 219 (full block) in colour k paints the cell: {' ', k, k};
//   - XOR character c in colour k over a painted cell of colour b:
//     {c, b ^ k, b} (so the panel's block-then-XOR text reads as c, fg, bg);
//     XOR of the same character again changes its fg (back to a painted cell
//     when fg meets bg);
//   - a filled rectangle that covers whole cells paints them: {' ', k, k};
//   - scrolling moves the cells; uncovered cells are painted in the fill colour.
struct TextCell {
    uint8_t ch;  // 0 for a cell never written
    uint8_t fg;  // colour of the glyph pixels
    uint8_t bg;  // colour of the rest of the cell
};
TextCell displayTextCell(int16_t column, int16_t row);
// The characters of one text row as a string (cells never written read as ' ';
// character 219 reads as ' ' too when it only painted a cell's background).
void displayTextRow(int16_t row, char* out, int outSize);

// The framebuffer itself (W*H bytes, palette indexes), for tests and snapshots.
const uint8_t* displayPixels();
uint8_t displayPixel(int16_t x, int16_t y);

// Shows the framebuffer on the backend (the window is refreshed). Called by
// the keyboard reader before it waits; may be called at other times.
void displayPresent();

// Writes the screen as an indexed PNG (palette of the adapter: 16 colours, or
// black and white in the 2-colour mode) and the text shadow beside it as
// NAME.txt (the path with ".png" replaced). Returns 0 or -1.
//
// NAME.txt, in UTF-8: first one line per text row, each exactly textColumns
// characters, every cell's CP437 byte as the character the screen shows
// (cp437ToUtf8 with Cp437Controls::symbols: 0x89 as "ë", 3 as "♥"; cells
// never written, and cells only painted, read as a space); then a
// line "--"; then one line per text row with two hex digits per cell: the
// background colour, then the foreground colour (e.g. "8f"; "00" for a cell
// never written). Every line ends in "\n".
int displaySnapshot(const char* pngPath);

// The writer of a snapshot's picture (w x h palette indexes with a palette of
// `entries` RGB triples); 0 or -1. png.cpp installs its PNG writer in every
// program that links the image library (zwr_png, part of zwr_system); the
// programs that make no pictures (zwr-route, zwr-build) leave it unset, do not
// load libpng, and their snapshots fail.
using SnapshotPictureWriter = int (*)(const char* path, const uint8_t* pixels, int w, int h,
                                      const uint8_t* paletteRgb, int entries);
void displaySetSnapshotPictureWriter(SnapshotPictureWriter writer);

}  // namespace zwr
