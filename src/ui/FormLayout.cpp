/*
 * Converts the fonts and text lines of the form layout table into Qt's QFont and QStringList,
 * building a new value on each call.
 */
#include "ui/FormLayout.h"

#include <string>
#include <vector>

namespace korvan::ui {
namespace {

QFont qtFont(const form::FontSpec& spec)
{
    QStringList families;
    for (const char* family : spec.families)
        families << QString::fromUtf8(family);
    QFont font;
    font.setFamilies(families);
    // The hint matters only when none of the families above is installed: Qt then looks for a
    // substitute of this kind.
    font.setStyleHint(spec.fixedPitch ? QFont::TypeWriter : QFont::SansSerif);
    font.setPixelSize(spec.pixelSize);
    font.setBold(spec.bold);
    return font;
}

QStringList qtLines(const std::vector<std::string>& lines)
{
    QStringList result;
    for (const std::string& line : lines)
        result << QString::fromStdString(line);
    return result;
}

} // namespace

QFont windowFont()
{
    return qtFont(form::windowFont());
}

QFont lookQtFont(Look look)
{
    return qtFont(form::lookFont(look));
}

QStringList helpLines()
{
    return qtLines(form::helpLines());
}

QStringList aboutLines()
{
    return qtLines(form::aboutLines());
}

} // namespace korvan::ui
