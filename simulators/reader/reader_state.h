// Everything the simulated reader remembers. Commands added later put their
// settings here too, so tests can read and preset them in one place.
#pragma once

#include <cstdint>

namespace rq71::sim {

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

    int band() const { return (dmaxfre >> 6) * 4 + (dminfre >> 6); }
    int minChannel() const { return dminfre & 0x3F; }
    int maxChannel() const { return dmaxfre & 0x3F; }

    // band 0..15, channels 0..63; higher bits are cut off.
    void setFrequency(int bandCode, int minCh, int maxCh) {
        dmaxfre = static_cast<std::uint8_t>(((bandCode >> 2) & 0x03) << 6 | (maxCh & 0x3F));
        dminfre = static_cast<std::uint8_t>((bandCode & 0x03) << 6 | (minCh & 0x3F));
    }
};

}  // namespace rq71::sim
