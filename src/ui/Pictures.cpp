/*
 * Draws the window's pictures from lists of drawing steps and shows them in labels. A picture
 * function makes an image and hands its steps to one player, which turns each into painter calls;
 * the logos are then reduced to a palette. PictureLabel runs its draw function at the first paint,
 * keeps the image, and lets an optional overlay paint on top each time. The label preview suits
 * such an overlay: it draws a line's bytes cell by cell and leaves the stored picture untouched.
 */
#include "ui/Pictures.h"

#include "form/Emblems.h"
#include "form/FrontPanel.h"
#include "form/FrontPanelSteps.h"
#include "lines/TextLine.h"
#include "lines/Windows1252.h"
#include "ui/FormLayout.h"
#include "ui/Windows1252.h"

#include <QFont>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <span>
#include <utility>

namespace korvan::ui {
namespace {

// The preview's inks on the displays.
const QColor DisplayInk = qtColour(form::DisplayInk);
const QColor UncertainInk(form::UncertainInk.red, form::UncertainInk.green, form::UncertainInk.blue,
                          form::UncertainInkOpacity);

using form::CellHeight;
using form::CellWidth;

// The families are tried in order, with any sans serif as the last resort. The size is in pixels,
// not points, so text keeps its proportion to the drawing whatever the screen's resolution.
QFont pictureFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QPointF point(form::Point p)
{
    return {double(p.x), double(p.y)};
}

// Plays drawing steps with `painter`, smoothing their edges.
void play(QPainter& painter, std::span<const form::DrawStep> steps)
{
    using K = form::DrawStep::Kind;
    using Align = form::DrawStep::Align;
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen and brush carry over from one step to the next, so each case sets those its own shape
    // uses.
    for (const form::DrawStep& step : steps) {
        const QRectF area(step.area.x, step.area.y, step.area.width, step.area.height);
        switch (step.kind) {
        case K::Fill:
            painter.fillRect(area.toRect(), qtColour(step.colour));
            break;
        case K::Bar: {
            QColor colour = qtColour(step.colour);
            colour.setAlpha(step.opacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRect(area);
            break;
        }
        case K::Shade: {
            // Both ends share the left edge's x, so the colour changes only from top to bottom.
            QLinearGradient shade(area.topLeft(), area.bottomLeft());
            shade.setColorAt(0.0, qtColour(step.colour));
            shade.setColorAt(1.0, qtColour(step.face));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRect(area);
            break;
        }
        case K::Box:
            painter.setPen(QPen(qtColour(step.colour), step.width));
            if (step.shaded) {
                QLinearGradient shade(area.topLeft(), area.bottomLeft());
                shade.setColorAt(0.0, qtColour(step.face));
                shade.setColorAt(1.0, qtColour(step.lower));
                painter.setBrush(shade);
            } else {
                painter.setBrush(qtColour(step.face));
            }
            painter.drawRoundedRect(area, step.radius, step.radius);
            break;
        case K::Ring:
            painter.setPen(QPen(qtColour(step.colour), step.width));
            painter.setBrush(qtColour(step.face));
            painter.drawEllipse(area);
            break;
        case K::Dome: {
            // For a dome, from is an offset from the centre of the area, not a position: it moves
            // the bright spot off centre. The radius follows the width alone, so an area 40 wide
            // gives 20 times DomeReach.
            QRadialGradient shade(area.center() + point(step.from),
                                  area.width() / 2 * form::DomeReach);
            shade.setColorAt(0.0, qtColour(step.light));
            shade.setColorAt(form::DomeMiddle, qtColour(step.face));
            shade.setColorAt(1.0, qtColour(step.lower));
            painter.setPen(QPen(qtColour(step.colour), step.width));
            painter.setBrush(shade);
            painter.drawEllipse(area);
            break;
        }
        case K::Stroke:
            painter.setPen(QPen(qtColour(step.colour), step.width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(point(step.from), point(step.to));
            break;
        case K::Bend: {
            painter.setPen(QPen(qtColour(step.colour), step.width, Qt::SolidLine, Qt::RoundCap));
            // Without this the brush of an earlier step would fill the triangle between the three
            // points.
            painter.setBrush(Qt::NoBrush);
            QPainterPath path(point(step.from));
            path.lineTo(point(step.via));
            path.lineTo(point(step.to));
            painter.drawPath(path);
            break;
        }
        case K::Text: {
            painter.setPen(qtColour(step.colour));
            // A text step carries its font's pixel size in width, which the other cases use for
            // the pen; a fraction is cut off.
            painter.setFont(pictureFont(static_cast<int>(step.width), step.bold));
            const Qt::Alignment align = step.align == Align::Centre ? Qt::AlignCenter
                                        : step.align == Align::TopLeft
                                            ? Qt::AlignLeft | Qt::AlignTop
                                            : Qt::AlignLeft | Qt::AlignVCenter;
            painter.drawText(area, align, QString::fromUtf8(step.text));
            break;
        }
        }
    }
}

QImage toPalette(const QImage& image)
{
    // The flags ask for the nearest palette colour instead of a dither pattern, which would
    // speckle flat areas and smoothed edges.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace

int knobCentre(int knob)
{
    return form::knobCentre(knob);
}

QImage textViewPicture()
{
    // A new QImage holds undefined pixels, so the steps have to paint the whole area.
    QImage image(620, 170, QImage::Format_RGB888);
    QPainter painter(&image);
    play(painter, form::frontPanelSteps(true));
    return image;
}

QImage hexViewPicture()
{
    QImage image(585, 155, QImage::Format_RGB888);
    QPainter painter(&image);
    // The steps are laid out for 620 by 170; the scale fits them into 585 by 155. A point at (310,
    // 170) lands at (292.5, 155), and as the two factors differ slightly, circles become a little
    // flatter.
    painter.scale(585.0 / 620.0, 155.0 / 170.0);
    play(painter, form::frontPanelSteps(false));
    return image;
}

namespace {

// Plays the drawing steps of a logo into a picture of `size`.
QImage played(std::span<const form::DrawStep> steps, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    play(painter, steps);
    // Painting has to end before the conversion reads the image.
    painter.end();
    return toPalette(image);
}

} // namespace

QImage productLogo()
{
    return played(form::productLogoSteps(),
                  {form::ProductLogoSize.width, form::ProductLogoSize.height});
}

QImage makerBanner()
{
    return played(form::makerBannerSteps(),
                  {form::MakerBannerSize.width, form::MakerBannerSize.height});
}

// drawLabelPreview uses these coordinates unscaled, so they fit a picture shown at full size from
// the painter's origin.
QRect labelArea(int field)
{
    const form::Rect area = form::labelArea(field);
    return {area.x, area.y, area.width, area.height};
}

void drawLabelPreview(QPainter& painter, const TextLine& line)
{
    // The font, pen and clip set below are undone by the restore at the end, so the caller's
    // painter comes back as it was.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    for (int field = 0; field < LabelCount; ++field) {
        const QRect area = labelArea(field);
        // Replaces the previous field's clip and keeps a glyph wider than its cell from spilling
        // out of this label.
        painter.setClipRect(area);
        const FieldRange range = LabelFields.at(static_cast<std::size_t>(field));
        for (int i = 0; i < range.width; ++i) {
            // Where char is signed, bytes from 0x80 up would otherwise turn negative before they
            // are classified.
            const auto byte = static_cast<unsigned char>(line.at(range.firstColumn + i));
            const QRect cell(area.left() + i * CellWidth, area.top(), CellWidth, CellHeight);
            switch (form::previewCell(byte)) {
            case form::PreviewCell::Blank:
                break;
            case form::PreviewCell::Block:
                // Inset by 1 at the sides and 2 at top and bottom, so blocks in neighbouring cells
                // stay 2 pixels apart.
                painter.fillRect(cell.adjusted(1, 2, -1, -2), DisplayInk);
                break;
            case form::PreviewCell::Character:
            case form::PreviewCell::UncertainCharacter: {
                const char32_t c = windows1252Character(byte);
                painter.setPen(form::previewCell(byte) == form::PreviewCell::Character
                                   ? DisplayInk
                                   : UncertainInk);
                // The length 1 is needed because c is a single character with no terminating zero.
                painter.drawText(cell, Qt::AlignCenter, QString::fromUcs4(&c, 1));
                break;
            }
            }
        }
    }
    painter.restore();
}

// Nothing is drawn yet. The size has to be that of the image draw returns: resizeEvent relies on
// it to tell Qt that the picture covers the control.
PictureLabel::PictureLabel(Draw draw, QSize size, QWidget* parent)
    : QLabel(parent), m_draw(draw), m_size(size)
{
}

// Draws on the first call and returns the kept image afterwards; a draw that gives a null image is
// run again at the next call.
const QImage& PictureLabel::picture()
{
    if (m_picture.isNull())
        m_picture = m_draw();
    return m_picture;
}

// QLabel's own painting is not called, so a text or pixmap set on the label would not show. The
// picture goes in unscaled at the top left, and the overlay follows so that it lies above.
void PictureLabel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), picture());
    if (m_overlay)
        m_overlay(painter);
}

// Replaces the earlier overlay; an empty one removes it. It runs at every later paint, so whatever
// it captures must live as long as it is set.
void PictureLabel::setOverlay(Overlay overlay)
{
    m_overlay = std::move(overlay);
    update();
}

void PictureLabel::resizeEvent(QResizeEvent* event)
{
    // A picture that covers the whole control hides what lies under it, so
    // Qt paints none of that.
    setAttribute(Qt::WA_OpaquePaintEvent, m_size.width() >= width() && m_size.height() >= height());
    QLabel::resizeEvent(event);
}

} // namespace korvan::ui
