// Conversions between bytes and the texts the console shows.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "rq71_common/reader_values.h"

namespace rq71::console {

// One character per byte (Latin-1).
QString getStr(const unsigned char* bytes, int count);
// Each character as two upper-case hex digits ("\x01\xAB" -> "01AB").
QString getHexStr(const QString& text);
// Pairs of hex digits into buffer; stops at the first pair that is not hex,
// ignores an odd last character. Returns the number of bytes written;
// never writes more than capacity.
int getCharStr(const QString& hex, unsigned char* buffer, int capacity);

// Two upper-case hex digits of the low byte.
QString hex2(int value);
// Each byte as two hex digits and a blank ("01 AB ").
QString spacedHex(const unsigned char* bytes, int count);

// Decimal text, "0" in front up to width characters.
QString ZeroPadInt(int value, int width);
// Shortest decimal text with at most 15 significant digits (903, 920.125).
QString frequencyText(double mhz);
// Local time "hh:mm:ss".
QString timeText();

// BaudCode <-> index in the five-entry rate lists.
int baudCodeFromIndex(int index);
int indexFromBaudCode(int code);
inline const QStringList& rateEntries() {
    static const QStringList entries{QStringLiteral("9600bps"), QStringLiteral("19200bps"),
                                     QStringLiteral("38400bps"), QStringLiteral("57600bps"),
                                     QStringLiteral("115200bps")};
    return entries;
}

// The bands and their frequency bytes are the reader's, as every program
// on the library knows them; these take the band by its code.
using common::Band;
// BandCode 0..4; std::out_of_range for any other.
const Band& band(int bandCode);
double channelMHz(int bandCode, int channel);
std::uint8_t encodeMinByte(int bandCode, int channel);
std::uint8_t encodeMaxByte(int bandCode, int channel);
int decodeBand(std::uint8_t maxByte, std::uint8_t minByte);

// Whether every character of text is a hex digit (an empty text is).
bool isHexText(const QString& text);

}  // namespace rq71::console
