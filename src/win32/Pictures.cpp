#include "win32/Pictures.h"

#include "win32/Gdi.h"
#include "win32/Text.h"

#include "form/Emblems.h"
#include "form/FrontPanel.h"
#include "lines/TextLine.h"
#include "lines/Windows1252.h"

#include <cmath>
#include <span>

namespace korvan::win32 {

namespace {

using form::Teal;

// GDI draws without blending: the half-transparent inks of the displays
// are mixed with the glass beneath them here.
constexpr COLORREF DisplayInk = RGB(40, 60, 20);
constexpr COLORREF UnlitCell = RGB(122, 158, 60);
constexpr COLORREF UncertainInk = RGB(108, 138, 50);
constexpr COLORREF GlassTop = RGB(178, 214, 96);
constexpr COLORREF GlassBottom = RGB(132, 176, 58);

const std::array<const char*, 4> PictureFamilies{"DejaVu Sans", "Liberation Sans", "Arial",
                                                 "Helvetica"};
const std::array<const char*, 3> PreviewFamilies{"DejaVu Sans Mono", "Liberation Mono",
                                                 "Courier New"};

HFONT pictureFont(int pixelSize, bool bold)
{
    return makeFont(PictureFamilies, false, pixelSize, bold, 96);
}

// Selects a GDI object into a DC for the length of a scope.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(m_dc, m_old); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

void fill(HDC dc, RECT area, COLORREF colour)
{
    const GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    FillRect(dc, &area, brush);
}

void verticalGradient(HDC dc, RECT area, COLORREF top, COLORREF bottom)
{
    TRIVERTEX corners[2] = {{area.left, area.top, static_cast<COLOR16>(GetRValue(top) << 8),
                             static_cast<COLOR16>(GetGValue(top) << 8),
                             static_cast<COLOR16>(GetBValue(top) << 8), 0},
                            {area.right, area.bottom, static_cast<COLOR16>(GetRValue(bottom) << 8),
                             static_cast<COLOR16>(GetGValue(bottom) << 8),
                             static_cast<COLOR16>(GetBValue(bottom) << 8), 0}};
    GRADIENT_RECT span{0, 1};
    GradientFill(dc, corners, 2, &span, 1, GRADIENT_FILL_RECT_V);
}

void text(HDC dc, RECT area, const std::wstring& words, HFONT font, COLORREF colour, UINT format)
{
    const GdiObject<HFONT> owned(font);
    const Selected selected(dc, owned);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, words.c_str(), static_cast<int>(words.size()), &area,
              format | DT_SINGLELINE | DT_NOPREFIX);
}

void roundedBox(HDC dc, RECT area, int radius, COLORREF edge, int edgeWidth, HBRUSH inside)
{
    const GdiObject<HPEN> pen(CreatePen(PS_SOLID, edgeWidth, edge));
    const Selected selectedPen(dc, pen);
    const Selected selectedBrush(dc, inside);
    RoundRect(dc, area.left, area.top, area.right, area.bottom, radius * 2, radius * 2);
}

void drawDisplay(HDC dc, RECT area, const wchar_t* caption)
{
    const GdiObject<HBRUSH> frame(CreateSolidBrush(RGB(25, 25, 28)));
    roundedBox(dc, area, 4, RGB(15, 15, 15), 2, frame);
    const RECT glass{area.left + 6, area.top + 6, area.right - 6, area.bottom - 6};
    verticalGradient(dc, glass, GlassTop, GlassBottom);
    text(dc, {glass.left + 4, glass.top + 1, glass.right - 4, glass.bottom}, caption,
         pictureFont(10, true), DisplayInk, DT_LEFT | DT_TOP);
}

void drawKnob(HDC dc, int x, int y)
{
    const int r = form::KnobRadius;
    const GdiObject<HBRUSH> dark(CreateSolidBrush(RGB(70, 70, 76)));
    const GdiObject<HPEN> rim(CreatePen(PS_SOLID, 2, RGB(20, 20, 20)));
    {
        const Selected pen(dc, rim);
        const Selected brush(dc, dark);
        Ellipse(dc, x - r, y - r, x + r + 1, y + r + 1);
    }
    // The cap's light from the upper left.
    const GdiObject<HBRUSH> light(CreateSolidBrush(RGB(150, 150, 155)));
    const Selected noPen(dc, GetStockObject(NULL_PEN));
    {
        const Selected brush(dc, light);
        Ellipse(dc, x - r + 3, y - r + 3, x + 3, y + 3);
    }
    // The pointer, set at about ten o'clock.
    const GdiObject<HPEN> pointer(CreatePen(PS_SOLID, 2, RGB(255, 255, 255)));
    const Selected pen(dc, pointer);
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x - 7, y - 8);
}

void drawFrontPanel(HDC dc, bool withLines)
{
    using namespace form;
    fill(dc, {0, 0, TextViewSize.width, TextViewSize.height}, rgb(Teal));

    // The body: its gradient inside a rounded dark rim.
    {
        const HRGN body = CreateRoundRectRgn(12, 4, 611, BodyBottom + 1, 16, 16);
        SelectClipRgn(dc, body);
        verticalGradient(dc, {12, 4, 610, BodyBottom}, RGB(92, 94, 102), RGB(48, 50, 56));
        SelectClipRgn(dc, nullptr);
        DeleteObject(body);
        roundedBox(dc, {12, 4, 610, BodyBottom}, 8, RGB(20, 20, 24), 2,
                   static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    }

    drawDisplay(dc, {22, 12, 290, 58}, L"KNOBS 1-5");
    drawDisplay(dc, {330, 12, 598, 58}, L"KNOBS 6-10");
    if (withLines) {
        // One cell per column of each label field, so that a label's
        // trailing blanks show.
        for (int field = 0; field < LabelCount; ++field) {
            const Rect area = labelArea(field);
            for (int x = area.x; x < area.x + area.width; x += CellWidth)
                fill(dc, {x + 1, area.y, x + CellWidth, area.y + CellHeight}, UnlitCell);
        }
    } else {
        // Five character blocks above the knobs of each display.
        for (const int left : GlassLeft) {
            const double slot = GlassWidth / 5.0;
            for (int i = 0; i < 5; ++i) {
                const int x = left + static_cast<int>(std::lround(i * slot)) + 5;
                fill(dc, {x, 36, x + static_cast<int>(slot) - 10, 45}, UnlitCell);
            }
        }
    }

    for (int knob = 0; knob < 10; ++knob) {
        const int x = knobCentre(knob);
        text(dc, {x - 12, KnobY + KnobRadius + 2, x + 12, KnobY + KnobRadius + 13},
             std::to_wstring(knob + 1), pictureFont(9, true), RGB(220, 220, 225),
             DT_CENTER | DT_VCENTER);
    }
    for (int knob = 0; knob < 10; ++knob)
        drawKnob(dc, knobCentre(knob), KnobY);
    text(dc, {296, 64, 324, 78}, L"K", pictureFont(11, true), RGB(235, 235, 240),
         DT_CENTER | DT_VCENTER);

    if (withLines) {
        // From each knob down to the field that names it.
        const GdiObject<HPEN> yellow(CreatePen(PS_SOLID, 2, RGB(255, 255, 0)));
        const Selected pen(dc, yellow);
        for (int knob = 0; knob < 10; ++knob) {
            const int x = knobCentre(knob);
            MoveToEx(dc, x, KnobY + KnobRadius + 14, nullptr);
            LineTo(dc, x, BodyBottom + 10);
            LineTo(dc, FieldCentres.at(static_cast<std::size_t>(knob)), 169);
        }
    }
}

COLORREF gdiColour(const form::Colour& c)
{
    return RGB(c.red, c.green, c.blue);
}

// Plays the drawing steps of a logo into `dc`.
void play(HDC dc, std::span<const form::DrawStep> steps)
{
    using K = form::DrawStep::Kind;
    for (const form::DrawStep& step : steps) {
        const RECT area{step.area.x, step.area.y, step.area.x + step.area.width,
                        step.area.y + step.area.height};
        switch (step.kind) {
        case K::Fill:
        case K::Bar:
            fill(dc, area, gdiColour(step.colour));
            break;
        case K::Ring: {
            const GdiObject<HBRUSH> face(CreateSolidBrush(gdiColour(step.face)));
            const GdiObject<HPEN> ring(CreatePen(PS_SOLID, step.width, gdiColour(step.colour)));
            const Selected pen(dc, ring);
            const Selected brush(dc, face);
            // GDI leaves out the right and bottom edge of the box.
            Ellipse(dc, area.left, area.top, area.right + 1, area.bottom + 1);
            break;
        }
        case K::Stroke: {
            const GdiObject<HPEN> stroke(CreatePen(PS_SOLID, step.width, gdiColour(step.colour)));
            const Selected pen(dc, stroke);
            MoveToEx(dc, step.from.x, step.from.y, nullptr);
            LineTo(dc, step.to.x, step.to.y);
            break;
        }
        case K::Text:
            text(dc, area, fromUtf8(step.text), pictureFont(step.width, step.bold),
                 gdiColour(step.colour),
                 (step.align == form::DrawStep::Align::Centre ? DT_CENTER : DT_LEFT) | DT_VCENTER);
            break;
        }
    }
}

} // namespace

form::Size pictureSize(form::Picture picture)
{
    switch (picture) {
    case form::Picture::TextView:
        return form::TextViewSize;
    case form::Picture::HexView:
        return form::HexViewSize;
    case form::Picture::ProductLogo:
        return form::ProductLogoSize;
    case form::Picture::MakerBanner:
        return form::MakerBannerSize;
    case form::Picture::None:
        break;
    }
    return {};
}

HBITMAP drawPicture(form::Picture picture)
{
    const form::Size size = pictureSize(picture);
    if (size.width == 0)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The hex view is the text view's panel without its lines, made smaller.
    const bool scaled = picture == form::Picture::HexView;
    const form::Size drawn = scaled ? form::TextViewSize : size;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, drawn.width, drawn.height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    switch (picture) {
    case form::Picture::TextView:
    case form::Picture::HexView:
        drawFrontPanel(dc, !scaled);
        break;
    case form::Picture::ProductLogo:
        play(dc, form::productLogoSteps());
        break;
    case form::Picture::MakerBanner:
        play(dc, form::makerBannerSteps());
        break;
    case form::Picture::None:
        break;
    }
    if (scaled) {
        HDC small = CreateCompatibleDC(screen);
        HBITMAP result = CreateCompatibleBitmap(screen, size.width, size.height);
        HGDIOBJ oldSmall = SelectObject(small, result);
        SetStretchBltMode(small, HALFTONE);
        SetBrushOrgEx(small, 0, 0, nullptr);
        StretchBlt(small, 0, 0, size.width, size.height, dc, 0, 0, drawn.width, drawn.height,
                   SRCCOPY);
        SelectObject(small, oldSmall);
        DeleteDC(small);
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
    const GdiObject<HFONT> font(makeFont(PreviewFamilies, true, 10, true, 96));
    const Selected selected(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int field = 0; field < LabelCount; ++field) {
        const Rect area = labelArea(field);
        const FieldRange range = LabelFields.at(static_cast<std::size_t>(field));
        for (int i = 0; i < range.width; ++i) {
            const auto byte = static_cast<unsigned char>(line.at(range.firstColumn + i));
            RECT cell{area.x + i * CellWidth, area.y, area.x + (i + 1) * CellWidth,
                      area.y + CellHeight};
            const PreviewCell kind = previewCell(byte);
            if (kind == PreviewCell::Blank)
                continue;
            if (kind == PreviewCell::Block) {
                fill(dc, {cell.left + 1, cell.top + 2, cell.right - 1, cell.bottom - 2},
                     DisplayInk);
                continue;
            }
            const auto character = static_cast<wchar_t>(windows1252Character(byte));
            SetTextColor(dc, kind == PreviewCell::Character ? DisplayInk : UncertainInk);
            DrawTextW(dc, &character, 1, &cell,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
    }
}

} // namespace korvan::win32
