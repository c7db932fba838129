/*
 * Converts between raw bytes, Latin-1 text and hex text, and formats numbers and the clock for
 * display. It also maps baud codes to list indices and hands band and frequency-byte work to the
 * common reader values, turning an unknown band code into an exception.
 */
#include "reader/text_helpers.h"

#include <QTime>

#include <algorithm>
#include <stdexcept>

namespace rq71::console {

QString getStr(const unsigned char* bytes, int count) {
    QString s;
    s.reserve(count);
    // Each byte becomes the character of the same code, so 0xAB gives U+00AB.
    for (int i = 0; i < count; ++i) s.append(QChar(static_cast<char16_t>(bytes[i])));
    return s;
}

QString getHexStr(const QString& text) {
    QString s;
    s.reserve(text.size() * 2);
    for (const QChar c : text) s.append(hex2(c.unicode()));
    return s;
}

namespace {
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}
}  // namespace

int getCharStr(const QString& hex, unsigned char* buffer, int capacity) {
    int n = 0;
    // The i + 1 bound drops an odd last digit: "0AF" writes one byte 0x0A and returns 1.
    for (qsizetype i = 0; i + 1 < hex.size() && n < capacity; i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        buffer[n++] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return n;
}

// Masking keeps the low byte only, so 0x1AB gives "AB" and -1 gives "FF".
QString hex2(int value) { return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

QString spacedHex(const unsigned char* bytes, int count) {
    QString s;
    s.reserve(3 * count);
    for (int i = 0; i < count; ++i) s += hex2(bytes[i]) + u' ';
    return s;
}

QString ZeroPadInt(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

QString frequencyText(double mhz) { return QString::number(mhz, 'g', 15); }

QString timeText() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

// Indices 0 to 2 keep their value; 3 and 4 become codes 5 and 6.
int baudCodeFromIndex(int index) { return index <= 2 ? index : index + 2; }

// Codes up to 3 keep their value; 5 and 6 become indices 3 and 4.
int indexFromBaudCode(int code) { return code <= 3 ? code : code - 2; }

const Band& band(int bandCode) {
    const Band* b = common::bandByCode(bandCode);
    // A null from bandByCode, for an unknown code, becomes the exception here.
    if (b == nullptr) throw std::out_of_range("band code");
    return *b;
}

double channelMHz(int bandCode, int channel) { return common::channelMHz(band(bandCode), channel); }

std::uint8_t encodeMinByte(int bandCode, int channel) { return common::encodeFrequency(bandCode, channel, 0).min; }

std::uint8_t encodeMaxByte(int bandCode, int channel) { return common::encodeFrequency(bandCode, 0, channel).max; }

int decodeBand(std::uint8_t maxByte, std::uint8_t minByte) { return common::decodeBand({maxByte, minByte}); }

bool isHexText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return hexDigit(c) >= 0; });
}

}  // namespace rq71::console
