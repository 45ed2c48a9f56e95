// The label preview: the text view's picture shows the labels standing in
// the fields on the unit's two displays, as a store and a send would take
// them, without storing anything.

#include "ui/Korvanp.h"

#include "ui/EditField.h"
#include "ui/Pictures.h"
#include "ui/Windows1252.h"

#include "lines/TextLine.h"

#include <QLabel>

namespace korvan::ui {

void TForm01::bindLabelPreview()
{
    m_textViewPicture = textViewPicture();
    // Typing, and every line shown, write the fields' texts.
    for (EditField* field : {Lbl1, Lbl2, Lbl3, Lbl4, Lbl5, Lbl6, Lbl7, Lbl8, Lbl9, Lbl10})
        connect(field, &QLineEdit::textChanged, this, &TForm01::showLabelPreview);
    showLabelPreview();
}

void TForm01::showLabelPreview()
{
    std::array<std::string, LabelCount> labels;
    const EditField* fields[] = {Lbl1, Lbl2, Lbl3, Lbl4, Lbl5, Lbl6, Lbl7, Lbl8, Lbl9, Lbl10};
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = toWindows1252(fields[i]->text());
    QImage picture = m_textViewPicture;
    drawLabelPreview(picture, ComposeFromTextView(labels, {}));
    Image_Text->setPixmap(QPixmap::fromImage(picture));
}

} // namespace korvan::ui
