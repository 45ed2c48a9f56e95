#include "ui/Pictures.h"

#include "form/Emblems.h"
#include "form/FrontPanel.h"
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
#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace korvan::ui {
namespace {

// The displays: dark characters on the lit glass, and the faint cells that
// no character covers.
const QColor DisplayInk(40, 60, 20);
const QColor UnlitCell(70, 100, 30, 110);
// A character whose look on the unit we cannot vouch for.
const QColor UncertainInk(40, 60, 20, 120);

// The front panel's numbers, which the Windows window's drawing shares.
using form::BodyBottom;
using form::CellHeight;
using form::CellWidth;
using form::FieldCentres;
using form::KnobRadius;
using form::KnobY;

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

void drawKnob(QPainter& painter, QPointF centre)
{
    QRadialGradient cap(centre - QPointF(4, 4), KnobRadius * 1.6);
    cap.setColorAt(0.0, QColor(235, 235, 235));
    cap.setColorAt(0.6, QColor(120, 120, 125));
    cap.setColorAt(1.0, QColor(40, 40, 45));
    painter.setPen(QPen(QColor(20, 20, 20), 1.5));
    painter.setBrush(cap);
    painter.drawEllipse(centre, KnobRadius, KnobRadius);
    // The pointer, set at about ten o'clock.
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + QPointF(-7, -8));
}

void drawDisplay(QPainter& painter, const QRectF& area, const QString& caption)
{
    painter.setPen(QPen(QColor(15, 15, 15), 2));
    painter.setBrush(QColor(25, 25, 28));
    painter.drawRoundedRect(area, 4, 4);
    const QRectF glass = area.adjusted(6, 6, -6, -6);
    QLinearGradient lcd(glass.topLeft(), glass.bottomLeft());
    lcd.setColorAt(0.0, QColor(178, 214, 96));
    lcd.setColorAt(1.0, QColor(132, 176, 58));
    painter.setPen(Qt::NoPen);
    painter.setBrush(lcd);
    painter.drawRect(glass);
    painter.setPen(DisplayInk);
    painter.setFont(pictureFont(10, true));
    painter.drawText(glass.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop, caption);
}

// The front panel in the 620 x 170 frame of the text-view picture.
void drawFrontPanel(QPainter& painter, bool withLines)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 620, 170), Teal);

    QLinearGradient body(0, 4, 0, BodyBottom);
    body.setColorAt(0.0, QColor(92, 94, 102));
    body.setColorAt(1.0, QColor(48, 50, 56));
    painter.setPen(QPen(QColor(20, 20, 24), 2));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(12, 4, 598, BodyBottom - 4), 8, 8);

    drawDisplay(painter, QRectF(22, 12, 268, 46), QStringLiteral("KNOBS 1-5"));
    drawDisplay(painter, QRectF(330, 12, 268, 46), QStringLiteral("KNOBS 6-10"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(UnlitCell);
    if (withLines) {
        // One cell per column of each label field, so that a label's
        // trailing blanks show.
        for (int field = 0; field < LabelCount; ++field) {
            const QRect area = labelArea(field);
            for (int x = area.left(); x < area.left() + area.width(); x += CellWidth)
                painter.drawRect(QRectF(x + 0.5, area.top(), CellWidth - 1, CellHeight));
        }
    } else {
        // Five character blocks above the knobs of each display.
        for (double left : {28.0, 336.0}) {
            const double slot = 256 / 5.0;
            for (int i = 0; i < 5; ++i)
                painter.drawRect(QRectF(left + i * slot + 5, 36, slot - 10, 9));
        }
    }

    painter.setPen(QColor(220, 220, 225));
    painter.setFont(pictureFont(9, true));
    for (int knob = 0; knob < 10; ++knob) {
        const QRectF numberBox(knobCentre(knob) - 12, KnobY + KnobRadius + 2, 24, 11);
        painter.drawText(numberBox, Qt::AlignCenter, QString::number(knob + 1));
    }
    for (int knob = 0; knob < 10; ++knob)
        drawKnob(painter, QPointF(knobCentre(knob), KnobY));

    painter.setPen(QColor(235, 235, 240));
    painter.setFont(pictureFont(11, true));
    painter.drawText(QRectF(296, 64, 28, 14), Qt::AlignCenter, QStringLiteral("K"));

    if (withLines) {
        // From each knob down to the field that names it.
        painter.setPen(QPen(QColor(255, 255, 0), 2, Qt::SolidLine, Qt::RoundCap));
        for (int knob = 0; knob < 10; ++knob) {
            const QPointF from(knobCentre(knob), KnobY + KnobRadius + 14);
            const QPointF bend(knobCentre(knob), BodyBottom + 10);
            const QPointF to(FieldCentres.at(static_cast<std::size_t>(knob)), 169);
            QPainterPath path(from);
            path.lineTo(bend);
            path.lineTo(to);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
}

QImage toPalette(const QImage& image)
{
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace

int knobCentre(int knob)
{
    return form::knobCentre(knob);
}

QImage textViewPicture()
{
    QImage image(620, 170, QImage::Format_RGB888);
    QPainter painter(&image);
    drawFrontPanel(painter, true);
    return image;
}

QImage hexViewPicture()
{
    QImage image(585, 155, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.scale(585.0 / 620.0, 155.0 / 170.0);
    drawFrontPanel(painter, false);
    return image;
}

namespace {

// Plays the drawing steps of a logo into a picture of `size`.
QImage played(std::span<const form::DrawStep> steps, QSize size)
{
    using K = form::DrawStep::Kind;
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const form::DrawStep& step : steps) {
        const QRectF area(step.area.x, step.area.y, step.area.width, step.area.height);
        switch (step.kind) {
        case K::Fill:
            painter.fillRect(area.toRect(), qtColour(step.colour));
            break;
        case K::Bar:
            painter.setPen(Qt::NoPen);
            painter.setBrush(qtColour(step.colour));
            painter.drawRect(area);
            break;
        case K::Ring:
            painter.setPen(QPen(qtColour(step.colour), step.width));
            painter.setBrush(qtColour(step.face));
            painter.drawEllipse(area);
            break;
        case K::Stroke:
            painter.setPen(QPen(qtColour(step.colour), step.width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(step.from.x, step.from.y), QPointF(step.to.x, step.to.y));
            break;
        case K::Text:
            painter.setPen(qtColour(step.colour));
            painter.setFont(pictureFont(step.width, step.bold));
            painter.drawText(
                area,
                (step.align == form::DrawStep::Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft) |
                    Qt::AlignVCenter,
                QString::fromUtf8(step.text));
            break;
        }
    }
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

QRect labelArea(int field)
{
    const form::Rect area = form::labelArea(field);
    return {area.x, area.y, area.width, area.height};
}

void drawLabelPreview(QPainter& painter, const TextLine& line)
{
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
        painter.setClipRect(area);
        const FieldRange range = LabelFields.at(static_cast<std::size_t>(field));
        for (int i = 0; i < range.width; ++i) {
            const auto byte = static_cast<unsigned char>(line.at(range.firstColumn + i));
            const QRect cell(area.left() + i * CellWidth, area.top(), CellWidth, CellHeight);
            switch (form::previewCell(byte)) {
            case form::PreviewCell::Blank:
                break;
            case form::PreviewCell::Block:
                painter.fillRect(cell.adjusted(1, 2, -1, -2), DisplayInk);
                break;
            case form::PreviewCell::Character:
            case form::PreviewCell::UncertainCharacter: {
                const char32_t c = windows1252Character(byte);
                painter.setPen(form::previewCell(byte) == form::PreviewCell::Character
                                   ? DisplayInk
                                   : UncertainInk);
                painter.drawText(cell, Qt::AlignCenter, QString::fromUcs4(&c, 1));
                break;
            }
            }
        }
    }
    painter.restore();
}

PictureLabel::PictureLabel(Draw draw, QSize size, QWidget* parent)
    : QLabel(parent), m_draw(draw), m_size(size)
{
}

const QImage& PictureLabel::picture()
{
    if (m_picture.isNull())
        m_picture = m_draw();
    return m_picture;
}

void PictureLabel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), picture());
    if (m_overlay)
        m_overlay(painter);
}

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
