#include "telegram/Telegram.h"

#include "lines/LineEditor.h"
#include "lines/RangeError.h"

namespace korvan {

namespace {

constexpr int PayloadSize = 73;
constexpr int GroupSize = 7;
constexpr std::size_t PackedStart = 11;

// The fixed bytes after the manufacturer id; the last is the payload size.
constexpr Byte Header[] = {0x01, 0x00, 0x05, 0x00, PayloadSize};

// The 73 payload bytes: lead byte, label fields 1..5, two blanks, label
// fields 6..10, one blank.
std::array<Byte, PayloadSize> payloadOf(const TextLine& line)
{
    std::array<Byte, PayloadSize> payload{};
    std::size_t i = 0;
    payload[i++] = 0x01;
    for (int column = 1; column <= 34; ++column)
        payload[i++] = static_cast<Byte>(line.at(column));
    payload[i++] = 0x20;
    payload[i++] = 0x20;
    for (int column = 35; column <= 69; ++column)
        payload[i++] = static_cast<Byte>(line.at(column));
    payload[i++] = 0x20;
    return payload;
}

// The fixed-size buffer that a hex run is collected into; writing past its
// capacity is a range error.
class TelegramBuffer {
public:
    void append(Byte b)
    {
        if (m_bytes.size() >= TelegramCapacity)
            throw RangeError();
        m_bytes.push_back(b);
    }
    std::vector<Byte> take() { return std::move(m_bytes); }

private:
    std::vector<Byte> m_bytes;
};

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int digitValue(char c)
{
    const int code = static_cast<unsigned char>(upperAscii(c));
    return code - 0x30 <= 9 ? code - 0x30 : code - 0x37;
}

void scanLine(const TextLine& line, TelegramBuffer& buffer)
{
    int p = 1;
    while (p <= HexFieldWidth) {
        const char first = line.at(p);
        const char second = line.at(p + 1);
        if (IsHexDigit(first) && IsHexDigit(second)) {
            buffer.append(HexPairToByte(first, second));
            p += 2;
        } else {
            p += 1;
        }
    }
}

} // namespace

TextTelegram BuildTextTelegram(const TextLine& line)
{
    const std::array<Byte, PayloadSize> payload = payloadOf(line);
    TextTelegram telegram{};
    std::size_t offset = 0;
    telegram[offset++] = 0xF0;
    for (Byte b : ManufacturerId)
        telegram[offset++] = b;
    for (Byte b : Header)
        telegram[offset++] = b;

    Byte sum = 0;
    Byte exclusiveOr = 0;
    Byte highBits = 0;
    std::size_t highOffset = PackedStart;
    std::size_t dataOffset = PackedStart + 1;
    int inGroup = 0;
    for (Byte b : payload) {
        sum = static_cast<Byte>(sum + b);
        exclusiveOr ^= b;
        highBits = static_cast<Byte>((highBits >> 1) | ((b & 0x80) >> 1));
        telegram.at(dataOffset++) = b & 0x7F;
        if (++inGroup == GroupSize) {
            telegram.at(highOffset) = highBits;
            highOffset = dataOffset++;
            highBits = 0;
            inGroup = 0;
        }
    }
    // The short last group's bits stand in the top of the six-bit window.
    telegram.at(highOffset) = static_cast<Byte>(highBits >> (GroupSize - inGroup));
    telegram[9] = sum & 0x7F;
    telegram[10] = exclusiveOr & 0x7F;
    telegram.at(TextTelegramSize - 1) = 0xF7;
    return telegram;
}

bool IsHexDigit(char c)
{
    const int code = static_cast<unsigned char>(upperAscii(c));
    return code >= 0x30 && code <= 0x46;
}

Byte HexPairToByte(char first, char second)
{
    return static_cast<Byte>(16 * digitValue(first) + digitValue(second));
}

std::vector<Byte> BuildHexTelegram(const LineTable& table, int firstLine)
{
    TelegramBuffer buffer;
    int n = firstLine;
    scanLine(table.line(n), buffer);
    while (n + 1 <= MaxLines && table.line(n + 1).isHex()) {
        ++n;
        scanLine(table.line(n), buffer);
    }
    return buffer.take();
}

std::vector<Byte> StoreAndBuildTelegram(LineEditor& editor, bool hex)
{
    editor.StoreLine(hex, StoreMode::Ordinary);
    if (hex)
        return BuildHexTelegram(editor.lineTable(), editor.CurrentLine());
    const TextTelegram telegram = BuildTextTelegram(editor.lineTable().line(editor.CurrentLine()));
    return {telegram.begin(), telegram.end()};
}

} // namespace korvan
