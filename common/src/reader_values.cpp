/*
 * Holds the tables that map the reader's codes to human values: baud codes to bit rates, band
 * codes to a start frequency and channel step, and mode, memory-area and bank names to their
 * indexes. Frequency bytes split a four-bit band code across the top two bits of each byte and
 * leave six bits for a channel; encodeFrequency and decodeBand are the two halves of that packing.
 */
#include "rq71_common/reader_values.h"

#include <cstdio>

namespace rq71::common {
namespace {

constexpr std::array<long, 6> kRates{9600, 19200, 38400, 56000, 57600, 115200};
// Parallel to kRates, so code i goes with rate i; there is no code 3, so rateForBaudCode(3)
// returns 0.
constexpr std::array<int, 6> kCodes{0, 1, 2, 4, 5, 6};

constexpr std::array<Band, 5> kBands{{
    {0, "User band", 902.6, 0.4, 63},
    {1, "Chinese band2", 920.125, 0.25, 20},
    {2, "US band", 902.75, 0.5, 50},
    {3, "Korean band", 917.1, 0.2, 32},
    {4, "EU band", 865.1, 0.2, 15},
}};

constexpr std::array<std::string_view, 4> kModes{"answer", "active", "trigger-low", "trigger-high"};
constexpr std::array<std::string_view, 7> kAreas{"reserved", "epc", "tid", "user", "multi", "single", "eas"};

template <std::size_t N>
std::optional<int> indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<int>(i);
    // Names are tried first; after that a single digit is taken as the index itself when it is
    // below N, so bankByName("2") gives 2 and bankByName("4") gives nothing.
    if (name.size() == 1 && name[0] >= '0' && static_cast<std::size_t>(name[0] - '0') < N) return name[0] - '0';
    return std::nullopt;
}

}  // namespace

std::optional<int> baudCodeForRate(long bitsPerSecond) {
    for (std::size_t i = 0; i < kRates.size(); ++i)
        if (kRates[i] == bitsPerSecond) return kCodes[i];
    return std::nullopt;
}

long rateForBaudCode(int code) {
    for (std::size_t i = 0; i < kCodes.size(); ++i)
        if (kCodes[i] == code) return kRates[i];
    return 0;
}

std::span<const long> supportedRates() { return kRates; }

std::string supportedRatesText() {
    std::string s;
    for (auto r : kRates) s += (s.empty() ? "" : ", ") + std::to_string(r);
    return s;
}

// decodeBand can yield 0 to 15, but only codes 0 to 4 have a table entry; the rest give nullptr.
const Band* bandByCode(int code) { return code >= 0 && code < 5 ? &kBands[static_cast<std::size_t>(code)] : nullptr; }

std::span<const Band> bands() { return kBands; }

double channelMHz(const Band& band, int channel) { return band.startMHz + band.stepMHz * channel; }

FrequencyBytes encodeFrequency(int bandCode, int minCh, int maxCh) {
    // Band 4 (binary 100) with channels 0 to 14: the max byte is 0x40 | 14 = 0x4E and the min byte
    // is 0x00 | 0 = 0x00.
    return {static_cast<std::uint8_t>(((bandCode & 0x0C) << 4) | (maxCh & 0x3F)),
            static_cast<std::uint8_t>(((bandCode & 0x03) << 6) | (minCh & 0x3F))};
}

// Reverses the packing: 0x4E and 0x00 give (1 << 2) | 0 = 4.
int decodeBand(FrequencyBytes f) { return ((f.max >> 6) << 2) | (f.min >> 6); }

std::string ReaderInfo::version() const {
    char b[16];
    std::snprintf(b, sizeof b, "%02d.%02d", versionMajor, versionMinor);
    return b;
}

std::string ReaderInfo::modelName() const {
    if (readerType == 9) return "RQ71-C";
    char b[16];
    std::snprintf(b, sizeof b, "type 0x%02X", readerType);
    return b;
}

FactorySettings factorySettings(const ReaderInfo& info) {
    FactorySettings f;
    // The console compares the zero-padded second version number as text.
    char minor[8];
    std::snprintf(minor, sizeof minor, "%02d", info.versionMinor);
    // Minor 29 gives "29" and 18 dBm, 30 gives 30 dBm, and 100 gives "100", which sorts before
    // "30", so 18 dBm.
    f.powerDbm = std::string_view(minor) < "30" ? 18 : 30;
    return f;
}

std::string_view workModeName(int mode) {
    return mode >= 0 && mode < 4 ? kModes[static_cast<std::size_t>(mode)] : std::string_view{};
}
std::string_view memoryAreaName(int area) {
    return area >= 0 && area < 7 ? kAreas[static_cast<std::size_t>(area)] : std::string_view{};
}
std::optional<int> workModeByName(std::string_view name) { return indexOf(kModes, name); }
std::optional<int> memoryAreaByName(std::string_view name) { return indexOf(kAreas, name); }

std::optional<int> bankByName(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kBanks{"reserved", "epc", "tid", "user"};
    return indexOf(kBanks, name);
}
// Banks stop at 3 although areas go to 6; any other value is mapped to -1, so it gets the empty
// name.
std::string_view bankName(int bank) { return memoryAreaName(bank >= 0 && bank < 4 ? bank : -1); }

}  // namespace rq71::common
