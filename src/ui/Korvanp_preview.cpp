// The label preview: the text view's picture shows the labels standing in
// the fields on the unit's two displays, as a store and a send would take
// them, without storing anything.

#include "ui/Korvanp.h"

#include "ui/EditField.h"
#include "ui/Pictures.h"
#include "ui/Windows1252.h"

#include "lines/TextLine.h"

#include <QLabel>
#include <QPainter>

namespace korvan::ui {

void TForm01::bindLabelPreview()
{
    // The labels are drawn over the picture whenever it paints, so nothing is
    // drawn before the window first shows.
    auto* picture = dynamic_cast<PictureLabel*>(Image_Text);
    if (picture == nullptr)
        return;
    picture->setOverlay([this](QPainter& painter) {
        std::array<std::string, LabelCount> labels;
        const EditField* fields[] = {Lbl1, Lbl2, Lbl3, Lbl4, Lbl5, Lbl6, Lbl7, Lbl8, Lbl9, Lbl10};
        for (std::size_t i = 0; i < labels.size(); ++i)
            labels[i] = toWindows1252(fields[i]->text());
        drawLabelPreview(painter, ComposeFromTextView(labels, {}));
    });
    // Typing, and every line shown, write the fields' texts.
    for (EditField* field : {Lbl1, Lbl2, Lbl3, Lbl4, Lbl5, Lbl6, Lbl7, Lbl8, Lbl9, Lbl10})
        connect(field, &QLineEdit::textChanged, Image_Text, qOverload<>(&QWidget::update));
}

} // namespace korvan::ui
