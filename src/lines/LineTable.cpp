/*
 * Both overloads of line check the number before they subtract one for the array index: 100
 * reaches element 99, and 0 throws.
 */
#include "lines/LineTable.h"

#include "lines/RangeError.h"

namespace korvan {

const TextLine& LineTable::line(int number) const
{
    if (number < 1 || number > MaxLines)
        throw RangeError();
    return m_lines[static_cast<std::size_t>(number - 1)];
}

TextLine& LineTable::line(int number)
{
    if (number < 1 || number > MaxLines)
        throw RangeError();
    return m_lines[static_cast<std::size_t>(number - 1)];
}

} // namespace korvan
