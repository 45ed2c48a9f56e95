#include "Korvanp.h"
#include "QtPrompts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvan-editor"));

    korvan::ui::QtPrompts prompts;
    korvan::ui::TForm01 form(prompts);
    prompts.setParentWindow(&form);
    form.show();
    return app.exec();
}
