// Everything the simulated reader remembers of its settings. They persist
// for the run (the reader's own memory); tests can read and preset them here.
#pragma once

#include <array>
#include <cstdint>

namespace rq71::sim {

// Bit rate of a BaudCode; 0 for codes the reader does not know.
constexpr int bitRateOfCode(int code) {
    switch (code) {
    case 0: return 9600;
    case 1: return 19200;
    case 2: return 38400;
    case 4: return 56000;
    case 5: return 57600;
    case 6: return 115200;
    default: return 0;
    }
}

// Channels each band offers (0 .. count - 1); 0 for unknown bands.
constexpr int channelsInBand(int band) {
    constexpr std::array<int, 5> counts{63, 20, 50, 32, 15};
    return band >= 0 && band < 5 ? counts[static_cast<std::size_t>(band)] : 0;
}

namespace work_mode {
// Byte positions in the six-byte work-mode block.
constexpr std::size_t kMode = 0, kModeState = 1, kMemoryArea = 2, kStartAddress = 3, kWordCount = 4,
                      kFilterTime = 5;
// ModeState bits.
constexpr std::uint8_t kIso6b = 0x01, kSerialOutput = 0x02, kBuzzerOff = 0x04, kByteAddress = 0x08,
                       kXylor = 0x10;
// Memory area codes past the four banks.
constexpr std::uint8_t kMultiTag = 4, kSingleTag = 5, kEas = 6;
}  // namespace work_mode

struct ReaderState {
    std::uint8_t address = 0x00;
    std::uint8_t versionMajor = 3;
    std::uint8_t versionMinor = 1;
    std::uint8_t readerType = 0x09;
    std::uint8_t protocolFlags = 0x03;  // EPC C1G2 and ISO 18000-6B
    // Band code split over bits 7-6 of both; channel numbers in bits 5-0.
    std::uint8_t dmaxfre = 0x4E;  // EU band (4), highest channel 14
    std::uint8_t dminfre = 0x00;  // lowest channel 0
    std::uint8_t powerDbm = 30;
    std::uint8_t scanTime = 10;    // units of 100 ms
    std::uint8_t bitRateCode = 5;  // 57600 bit/s

    std::uint8_t relays = 0;                 // bit 0 relay 1, bit 1 relay 2; 1 = pulled in
    std::array<std::uint8_t, 3> buzzerLed{};  // as last sent, meaning unknown
    // Wiegand format, data interval, pulse width, pulse interval.
    std::array<std::uint8_t, 4> wiegand{0x00, 30, 10, 15};
    // Mode, ModeState, memory area, start address, word count, filter time.
    std::array<std::uint8_t, 6> workMode{0x00, 0x00, 0x01, 0x02, 0x01, 0x00};
    std::uint8_t accuracy = 8;     // EAS test accuracy 0..8
    std::uint8_t offsetTime = 5;   // ms, 0..100
    std::uint8_t triggerTime = 0;  // s, 0..254
    std::uint8_t fhssMode = 0;     // 0 random, 1 adaptive hopping
    // The settings memory has failed: settings commands apply the value for
    // this run but answer 0x13.
    bool saveFails = false;

    bool operator==(const ReaderState&) const = default;

    int band() const { return (dmaxfre >> 6) * 4 + (dminfre >> 6); }
    int minChannel() const { return dminfre & 0x3F; }
    int maxChannel() const { return dmaxfre & 0x3F; }
    // Pinned to one channel: no hopping, so that channel's quality decides.
    bool singleChannel() const { return minChannel() == maxChannel(); }
    int bitRate() const { return bitRateOfCode(bitRateCode); }
    std::uint8_t mode() const { return workMode[work_mode::kMode]; }

    // band 0..15, channels 0..63; higher bits are cut off.
    void setFrequency(int bandCode, int minCh, int maxCh) {
        dmaxfre = static_cast<std::uint8_t>(((bandCode >> 2) & 0x03) << 6 | (maxCh & 0x3F));
        dminfre = static_cast<std::uint8_t>((bandCode & 0x03) << 6 | (minCh & 0x3F));
    }
};

}  // namespace rq71::sim
