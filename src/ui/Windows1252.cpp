/*
 * Carries text between QString and Windows-1252 bytes by handing the line table's converter
 * UTF-16, the code units that a QString itself holds.
 */
#include "ui/Windows1252.h"

#include "lines/Windows1252.h"

#include <QStringView>

namespace korvan::ui {

QString fromWindows1252(std::string_view bytes)
{
    const std::u16string text = korvan::fromWindows1252(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toWindows1252(const QString& text)
{
    const QStringView view(text);
    // The view points into `text` without a copy; `text` outlives the call.
    return korvan::toWindows1252(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

std::optional<char32_t> firstOutsideWindows1252(const QString& text)
{
    const QStringView view(text);
    return korvan::firstOutsideWindows1252(
        std::u16string_view(view.utf16(), std::size_t(view.size())));
}

} // namespace korvan::ui
