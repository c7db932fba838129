// Lines of the frequency analysis list.
#pragma once

#include <QString>

namespace rq71::console::analysis {

// Inventories per channel.
constexpr int kInventories = 30;

// "902.60MHz(0 )": two decimals rounded half up, the channel in two places.
QString headerLine(double mhz, int channel);
// Header, 12 blanks, the count in two places, "/30".
QString countLine(const QString& header, int successes);
// Count line, 18 blanks, the percentage.
QString finalLine(const QString& header, int successes);
// successes x 100 / 30 cut to two decimals: "00.00%", "3.33%", "100.00%".
QString percentText(int successes);

}  // namespace rq71::console::analysis
