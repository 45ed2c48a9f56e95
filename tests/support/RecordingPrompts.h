#pragma once

// The recording prompts with their texts as QString, for the window's tests.

#include "BasicRecordingPrompts.h"

#include <QList>
#include <QString>

namespace korvan::test {

struct QtTexts {
    using String = QString;
    template <typename T> using List = QList<T>;
    static String fromUtf8(const std::string& text) { return QString::fromStdString(text); }
    static std::string toUtf8(const String& text) { return text.toStdString(); }
};

} // namespace korvan::test

using RecordingPrompts = korvan::test::BasicRecordingPrompts<korvan::test::QtTexts>;
