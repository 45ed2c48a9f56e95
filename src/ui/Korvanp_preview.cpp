// The label preview: the text view's picture shows the labels standing in
// the fields on the unit's two displays, as a store and a send would take
// them, without storing anything.

#include "ui/Korvanp.h"

#include "ui/EditField.h"
#include "ui/Pictures.h"

#include "form/FormBinding.h"
#include "lines/TextLine.h"

#include <QLabel>
#include <QPainter>

namespace korvan::ui {

void TForm01::bindLabelPreview()
{
    // The labels are drawn over the picture whenever it paints, so nothing is
    // drawn before the window first shows.
    auto* picture = dynamic_cast<PictureLabel*>(widgetOf(Control::Image_Text));
    if (picture == nullptr)
        return;
    picture->setOverlay([this](QPainter& painter) {
        std::array<std::string, LabelCount> labels;
        for (int i = 0; i < LabelCount; ++i)
            labels[static_cast<std::size_t>(i)] = m_view.text(labelControl(i));
        drawLabelPreview(painter, ComposeFromTextView(labels, {}));
    });
    // Typing, and every line shown, write the fields' texts.
    for (const form::ControlBinding& binding : form::controlBindings()) {
        if (!binding.feedsPreview)
            continue;
        const form::Identity* identity = form::identityOf(binding.name);
        if (auto* field = identity ? qobject_cast<EditField*>(objectOf(*identity)) : nullptr)
            connect(field, &QLineEdit::textChanged, picture, qOverload<>(&QWidget::update));
    }
}

} // namespace korvan::ui
