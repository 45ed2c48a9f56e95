/*
 * Plays lists of drawing steps into GDI bitmaps and paints the label characters of a text line
 * into a DC. drawPicture fetches a picture's steps, hands them to play with a memory DC that holds
 * a bitmap of the drawing's frame, and resamples the result when the picture's own size differs.
 * play turns the steps into GDI calls, partly through the small helpers above it, and frees what
 * it made for one step before the next. drawLabelPreview uses no steps and works straight on the
 * caller's DC.
 */
#include "win32/Pictures.h"

#include "win32/Gdi.h"
#include "win32/Text.h"

#include "form/Emblems.h"
#include "form/FrontPanel.h"
#include "form/FrontPanelSteps.h"
#include "lines/TextLine.h"
#include "lines/Windows1252.h"

#include <cmath>
#include <span>

namespace korvan::win32 {

namespace {

// The preview's inks on the displays; GDI draws without blending, so a
// half-transparent ink is its colour mixed with the glass beneath it.
const COLORREF DisplayInk = rgb(form::DisplayInk);
const COLORREF UncertainInk = rgb(form::UncertainInkFlat);

const std::array<const char*, 4> PictureFamilies{"DejaVu Sans", "Liberation Sans", "Arial",
                                                 "Helvetica"};
const std::array<const char*, 3> PreviewFamilies{"DejaVu Sans Mono", "Liberation Mono",
                                                 "Courier New"};

// The size counts pixels of the drawing, not of the monitor, so the DPI stays at 96. The font is
// handed to text(), which takes it over.
HFONT pictureFont(int pixelSize, bool bold)
{
    return makeFont(PictureFamilies, false, pixelSize, bold, 96);
}

// Selects a GDI object into a DC for the length of a scope.
class Selected {
public:
    // Declare a Selected after the GdiObject it selects: locals go in reverse order, so the old
    // object is back in the DC before the new one is deleted. GDI does not delete a pen, brush or
    // font properly while a DC still holds it.
    Selected(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(m_dc, m_old); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// FillRect leaves out the right and bottom edge: an area from 0 to 10 fills pixels 0 to 9.
void fill(HDC dc, RECT area, COLORREF colour)
{
    const GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    FillRect(dc, &area, brush);
}

void verticalGradient(HDC dc, RECT area, COLORREF top, COLORREF bottom)
{
    // TRIVERTEX colours have 16 bits a channel, so the 8-bit value goes into the high byte: 0x80
    // becomes 0x8000.
    TRIVERTEX corners[2] = {{area.left, area.top, static_cast<COLOR16>(GetRValue(top) << 8),
                             static_cast<COLOR16>(GetGValue(top) << 8),
                             static_cast<COLOR16>(GetBValue(top) << 8), 0},
                            {area.right, area.bottom, static_cast<COLOR16>(GetRValue(bottom) << 8),
                             static_cast<COLOR16>(GetGValue(bottom) << 8),
                             static_cast<COLOR16>(GetBValue(bottom) << 8), 0}};
    GRADIENT_RECT span{0, 1};
    GradientFill(dc, corners, 2, &span, 1, GRADIENT_FILL_RECT_V);
}

// Takes ownership of `font` and deletes it on return, so each call needs a font of its own.
// DT_NOPREFIX keeps an ampersand in the words from turning into an underline.
void text(HDC dc, RECT area, const std::wstring& words, HFONT font, COLORREF colour, UINT format)
{
    const GdiObject<HFONT> owned(font);
    const Selected selected(dc, owned);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, words.c_str(), static_cast<int>(words.size()), &area,
              format | DT_SINGLELINE | DT_NOPREFIX);
}

// RoundRect wants the full width and height of the corner ellipse, hence the doubled radius: 4
// gives an ellipse of 8 by 8. The brush `inside` stays the caller's.
void roundedBox(HDC dc, RECT area, int radius, COLORREF edge, int edgeWidth, HBRUSH inside)
{
    const GdiObject<HPEN> pen(CreatePen(PS_SOLID, edgeWidth, edge));
    const Selected selectedPen(dc, pen);
    const Selected selectedBrush(dc, inside);
    RoundRect(dc, area.left, area.top, area.right, area.bottom, radius * 2, radius * 2);
}

COLORREF gdiColour(const form::Colour& c)
{
    return RGB(c.red, c.green, c.blue);
}

// GDI fills whole pixels: an area's left and top edge rounded, its width
// and height cut.
RECT pixels(const form::Area& area)
{
    // For example, x = 2.6 and width = 10.7 give left 3 and right 13. The right edge follows from
    // the rounded left one, so areas of equal width stay equally wide wherever they lie.
    const auto left = static_cast<LONG>(std::lround(area.x));
    const auto top = static_cast<LONG>(std::lround(area.y));
    return {left, top, left + static_cast<LONG>(area.width), top + static_cast<LONG>(area.height)};
}

// The caller deletes the pen. A width that rounds to 0 still draws a line, since GDI makes such a
// pen one pixel wide.
HPEN pen(const form::DrawStep& step)
{
    return CreatePen(PS_SOLID, static_cast<int>(std::lround(step.width)), gdiColour(step.colour));
}

// Plays drawing steps into `dc`.
void play(HDC dc, std::span<const form::DrawStep> steps)
{
    using K = form::DrawStep::Kind;
    using Align = form::DrawStep::Align;
    // Steps paint over one another, so their order in the list decides what ends up on top.
    for (const form::DrawStep& step : steps) {
        const RECT area = pixels(step.area);
        switch (step.kind) {
        case K::Fill:
            fill(dc, area, gdiColour(step.colour));
            break;
        case K::Bar:
            // The fill is always opaque; a bar with any opacity other than 255 takes the
            // ready-mixed `flat` colour instead.
            fill(dc, area, gdiColour(step.opacity == 255 ? step.colour : step.flat));
            break;
        case K::Shade:
            verticalGradient(dc, area, gdiColour(step.colour), gdiColour(step.face));
            break;
        case K::Box:
            if (step.shaded) {
                // The shading inside the rounded edge, then the edge over it.
                const HRGN inside =
                    CreateRoundRectRgn(area.left, area.top, area.right + 1, area.bottom + 1,
                                       step.radius * 2, step.radius * 2);
                // The DC keeps its own copy of the clip region, so `inside` can and must be
                // deleted here.
                SelectClipRgn(dc, inside);
                verticalGradient(dc, area, gdiColour(step.face), gdiColour(step.lower));
                // Without this reset the edge and all later steps would be cut to this box.
                SelectClipRgn(dc, nullptr);
                DeleteObject(inside);
                // The null brush leaves the shading just drawn visible inside the edge; as a stock
                // object it needs no deletion.
                roundedBox(dc, area, step.radius, gdiColour(step.colour),
                           static_cast<int>(std::lround(step.width)),
                           static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
            } else {
                const GdiObject<HBRUSH> face(CreateSolidBrush(gdiColour(step.face)));
                roundedBox(dc, area, step.radius, gdiColour(step.colour),
                           static_cast<int>(std::lround(step.width)), face);
            }
            break;
        case K::Ring: {
            const GdiObject<HBRUSH> face(CreateSolidBrush(gdiColour(step.face)));
            const GdiObject<HPEN> ring(pen(step));
            const Selected selectedPen(dc, ring);
            const Selected brush(dc, face);
            // GDI leaves out the right and bottom edge of the box.
            Ellipse(dc, area.left, area.top, area.right + 1, area.bottom + 1);
            break;
        }
        case K::Dome: {
            // No shading in GDI: a flat face, and a lighter quarter towards
            // the light.
            {
                const GdiObject<HBRUSH> face(CreateSolidBrush(gdiColour(step.flat)));
                const GdiObject<HPEN> rim(pen(step));
                const Selected selectedPen(dc, rim);
                const Selected brush(dc, face);
                Ellipse(dc, area.left, area.top, area.right + 1, area.bottom + 1);
            }
            // The highlight fills the upper left quarter, moved inwards by 3 pixels: a dome from
            // 10 to 30 gets its light from 13 to 23 in that direction.
            const LONG middleX = (area.left + area.right) / 2;
            const LONG middleY = (area.top + area.bottom) / 2;
            const GdiObject<HBRUSH> light(CreateSolidBrush(gdiColour(step.flatLight)));
            const Selected noPen(dc, GetStockObject(NULL_PEN));
            const Selected brush(dc, light);
            Ellipse(dc, area.left + 3, area.top + 3, middleX + 3, middleY + 3);
            break;
        }
        case K::Stroke:
        case K::Bend: {
            const GdiObject<HPEN> stroke(pen(step));
            const Selected selectedPen(dc, stroke);
            // LineTo moves the current position to its end, so a bend's second line starts at
            // `via`.
            MoveToEx(dc, step.from.x, step.from.y, nullptr);
            if (step.kind == K::Bend)
                LineTo(dc, step.via.x, step.via.y);
            LineTo(dc, step.to.x, step.to.y);
            break;
        }
        case K::Text: {
            // Any alignment besides Centre and TopLeft means left and vertically centred.
            // DT_VCENTER works only together with DT_SINGLELINE, which text() adds.
            const UINT format = step.align == Align::Centre    ? DT_CENTER | DT_VCENTER
                                : step.align == Align::TopLeft ? DT_LEFT | DT_TOP
                                                               : DT_LEFT | DT_VCENTER;
            // For a text step `width` is the font's pixel size, not a pen width.
            text(dc, area, fromUtf8(step.text),
                 pictureFont(static_cast<int>(std::lround(step.width)), step.bold),
                 gdiColour(step.colour), format);
            break;
        }
        }
    }
}

} // namespace

form::Size pictureSize(form::Picture picture)
{
    return form::pictureDrawing(picture).size;
}

HBITMAP drawPicture(form::Picture picture)
{
    const form::PictureDrawing drawing = form::pictureDrawing(picture);
    const form::Size size = drawing.size;
    // A width of 0 means there is nothing to draw; callers must expect the null bitmap. The return
    // comes before any DC is taken, so nothing has to be released.
    if (size.width == 0)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const form::Size drawn = drawing.frame;
    const bool scaled = drawn.width != size.width || drawn.height != size.height;
    // Made to match the screen, not `dc`: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, drawn.width, drawn.height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    play(dc, drawing.steps);
    if (scaled) {
        HDC small = CreateCompatibleDC(screen);
        HBITMAP result = CreateCompatibleBitmap(screen, size.width, size.height);
        HGDIOBJ oldSmall = SelectObject(small, result);
        // HALFTONE averages the source pixels, so thin lines survive shrinking: a frame of 400 by
        // 200 for a size of 200 by 100 blends about four pixels into one. The brush origin has to
        // be set again after choosing this mode.
        SetStretchBltMode(small, HALFTONE);
        SetBrushOrgEx(small, 0, 0, nullptr);
        StretchBlt(small, 0, 0, size.width, size.height, dc, 0, 0, drawn.width, drawn.height,
                   SRCCOPY);
        SelectObject(small, oldSmall);
        DeleteDC(small);
        // The frame bitmap must leave its DC before it can be deleted; `result` then takes its
        // place as the bitmap that the caller gets.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        bitmap = result;
    } else {
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

void drawLabelPreview(HDC dc, const TextLine& line)
{
    using namespace form;
    // Only the font is put back at the end; the background mode and the text colour stay changed
    // in the caller's DC.
    const GdiObject<HFONT> font(makeFont(PreviewFamilies, true, 10, true, 96));
    const Selected selected(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int field = 0; field < LabelCount; ++field) {
        const Rect area = labelArea(field);
        const FieldRange range = LabelFields.at(static_cast<std::size_t>(field));
        for (int i = 0; i < range.width; ++i) {
            // Through unsigned char, because a plain char may be signed and would turn bytes from
            // 0x80 up negative.
            const auto byte = static_cast<unsigned char>(line.at(range.firstColumn + i));
            // Cells lie side by side from the label's left edge: the third character (i = 2)
            // starts at area.x + 2 * CellWidth.
            RECT cell{area.x + i * CellWidth, area.y, area.x + (i + 1) * CellWidth,
                      area.y + CellHeight};
            const PreviewCell kind = previewCell(byte);
            if (kind == PreviewCell::Blank)
                continue;
            if (kind == PreviewCell::Block) {
                // The inset keeps blocks in neighbouring cells apart by two pixels.
                fill(dc, {cell.left + 1, cell.top + 2, cell.right - 1, cell.bottom - 2},
                     DisplayInk);
                continue;
            }
            // One UTF-16 unit is enough, as no Windows-1252 character needs a surrogate pair.
            const auto character = static_cast<wchar_t>(windows1252Character(byte));
            SetTextColor(dc, kind == PreviewCell::Character ? DisplayInk : UncertainInk);
            // DT_NOCLIP lets a glyph that is wider or taller than its cell show whole.
            DrawTextW(dc, &character, 1, &cell,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
    }
}

} // namespace korvan::win32
