// The reader's value codes: bit rates, frequency bands and channels, the
// work-mode block, and the factory settings the console restores.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rq71::common {

// ---- Bit rates (BaudCode) ----
// 9600 -> 0, 19200 -> 1, 38400 -> 2, 56000 -> 4, 57600 -> 5, 115200 -> 6.
std::optional<int> baudCodeForRate(long bitsPerSecond);
// 0 for a code without a rate (3, above 6).
long rateForBaudCode(int code);
// The rates the reader supports, slowest first.
std::span<const long> supportedRates();
// "9600, 19200, 38400, 56000, 57600, 115200"
std::string supportedRatesText();

// ---- Frequency bands ----
struct Band {
    int code;
    std::string_view name;  // "User band", ...
    double startMHz;
    double stepMHz;
    int channels;
};
// BandCode 0..4; nullptr for any other code.
const Band* bandByCode(int code);
std::span<const Band> bands();
double channelMHz(const Band& band, int channel);
// The two frequency bytes of GetReaderInformation and Writedfre.
struct FrequencyBytes {
    std::uint8_t max;
    std::uint8_t min;
};
FrequencyBytes encodeFrequency(int bandCode, int minChannel, int maxChannel);
int decodeBand(FrequencyBytes f);
inline int minChannel(FrequencyBytes f) { return f.min & 0x3F; }
inline int maxChannel(FrequencyBytes f) { return f.max & 0x3F; }

// ---- What GetReaderInformation reports ----
struct ReaderInfo {
    std::uint8_t address = 0;
    std::uint8_t versionMajor = 0, versionMinor = 0;
    std::uint8_t readerType = 0;
    std::uint8_t protocolFlags = 0;
    FrequencyBytes frequency{};
    std::uint8_t powerDbm = 0;
    std::uint8_t scanTime = 0;  // units of 100 ms

    bool supports6B() const { return protocolFlags & 0x02; }
    std::string version() const;    // "03.01", as the console shows it
    std::string modelName() const;  // "RQ71-C" for type 9, else "type 0xNN"
};

// ---- Factory settings the console restores ----
struct FactorySettings {
    std::uint8_t address = 0x00;
    FrequencyBytes frequency{0x3E, 0x00};  // User band, channels 0 (902.6 MHz) to 62 (927.4 MHz)
    int baudCode = 5;                      // 57600
    std::uint8_t scanTime = 10;
    std::uint8_t powerDbm = 30;            // 18 for firmware whose second version number sorts before "30"
};
FactorySettings factorySettings(const ReaderInfo& info);

// ---- Work mode ----
// Names used on command lines and in JSON output.
std::string_view workModeName(int mode);        // answer, active, trigger-low, trigger-high
std::string_view memoryAreaName(int area);      // reserved, epc, tid, user, multi, single, eas
std::optional<int> workModeByName(std::string_view name);
std::optional<int> memoryAreaByName(std::string_view name);
// C1G2 memory banks: reserved, epc, tid, user (or 0..3).
std::optional<int> bankByName(std::string_view name);
std::string_view bankName(int bank);

}  // namespace rq71::common
