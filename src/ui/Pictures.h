#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>

#include <functional>

class QPainter;

namespace korvan {
class TextLine;
}

namespace korvan::ui {

// The window's four pictures, played with QPainter from their drawing steps
// (form/FrontPanelSteps.h) rather than loaded, each at its stored size and
// colour depth.

// The unit's front panel with a line from each of the ten knobs down to the
// label field below it: 620 x 170, 24-bit colour.
QImage textViewPicture();
// The same front panel without the lines: 585 x 155, 24-bit colour.
QImage hexViewPicture();
// The product logo: 80 x 70, 256-colour palette.
QImage productLogo();
// The maker's logo with its postal address: 510 x 70, 256-colour palette.
QImage makerBanner();

// Where label field `field` (0 for Lbl1 to 9 for Lbl10) stands on the
// displays of the text-view picture: one character cell per column.
QRect labelArea(int field);
// Draws the labels of `line` (columns 1 to 69) over a text-view picture, as
// the unit shows them: each in its knob's place at its field's full width,
// a block for a control byte, and a byte above 0x7F as its Windows-1252
// character in a fainter ink, since the unit's own glyph for it is unknown. The painter is left as
// it was given.
void drawLabelPreview(QPainter& painter, const korvan::TextLine& line);

// A picture control. It draws its picture the first time it is painted and
// keeps it, so that start-up draws nothing before the first paint, and a
// picture hidden under another is drawn only once it shows. The picture
// stands at its own size in the top-left corner, clipped to the control.
class PictureLabel : public QLabel {
public:
    using Draw = QImage (*)();
    // Drawn over the picture at every paint, in the picture's coordinates.
    using Overlay = std::function<void(QPainter&)>;
    // `size` is the size of the picture that `draw` gives.
    PictureLabel(Draw draw, QSize size, QWidget* parent = nullptr);

    bool isDrawn() const { return !m_picture.isNull(); }
    // The picture, drawn now if it has not been yet.
    const QImage& picture();
    // Sets what is drawn over the picture and repaints.
    void setOverlay(Overlay overlay);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Draw m_draw;
    QSize m_size;
    QImage m_picture;
    Overlay m_overlay;
};

// Horizontal centre of each knob in the 620-wide front-panel drawing.
int knobCentre(int knob);

} // namespace korvan::ui
