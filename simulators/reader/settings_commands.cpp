// Basic settings: frequency, address, scan time, bit rate, power, buzzer and
// LED, relays. A value out of range gets 0xFF and changes nothing.
#include "command_support.h"

namespace rq71::sim {

namespace {

using detail::answer;
using detail::wrongLength;

// A command of one parameter byte that the reader takes when ok(value).
template <typename Ok, typename Apply>
ReaderModel::Handler oneByte(Ok ok, Apply apply, bool saved = true) {
    return [ok, apply, saved](ReaderModel& m, const Request& req) -> std::vector<Frame> {
        if (auto r = wrongLength(m, req, 1)) return *r;
        const std::uint8_t v = req.params[0];
        if (!ok(v)) return answer(m, req, status::kParameterError);
        // Built first: the reply leaves under the address and at the bit
        // rate the request came with.
        Frame reply = m.reply(req, saved ? m.savedStatus() : status::kSuccess);
        apply(m.state(), v);
        return {reply};
    };
}

std::vector<Frame> writeDfre(ReaderModel& m, const Request& req) {
    if (auto r = wrongLength(m, req, 2)) return *r;
    ReaderState probe = m.state();
    probe.dmaxfre = req.params[0];
    probe.dminfre = req.params[1];
    const int count = channelsInBand(probe.band());
    if (count == 0 || probe.minChannel() > probe.maxChannel() || probe.maxChannel() >= count)
        return answer(m, req, status::kParameterError);
    m.state().dmaxfre = probe.dmaxfre;
    m.state().dminfre = probe.dminfre;
    return answer(m, req, m.savedStatus());
}

std::vector<Frame> buzzerAndLed(ReaderModel& m, const Request& req) {
    if (auto r = wrongLength(m, req, 3)) return *r;
    std::copy(req.params.begin(), req.params.end(), m.state().buzzerLed.begin());
    return answer(m, req, status::kSuccess);
}

}  // namespace

void addSettingsCommands(ReaderModel& model) {
    model.setHandler(command::kWriteDfre, writeDfre);
    model.setHandler(command::kWriteComAdr, oneByte([](std::uint8_t v) { return v != kBroadcastAddress; },
                                                    [](ReaderState& s, std::uint8_t v) { s.address = v; }));
    model.setHandler(command::kWriteScanTime, oneByte([](std::uint8_t v) { return v >= 3; },
                                                      [](ReaderState& s, std::uint8_t v) { s.scanTime = v; }));
    model.setHandler(command::kWriteBaud, oneByte([](std::uint8_t v) { return bitRateOfCode(v) != 0; },
                                                  [](ReaderState& s, std::uint8_t v) { s.bitRateCode = v; }));
    model.setHandler(command::kSetPowerDbm, oneByte([](std::uint8_t v) { return v <= 30; },
                                                    [](ReaderState& s, std::uint8_t v) { s.powerDbm = v; }));
    model.setHandler(command::kBuzzerAndLed, buzzerAndLed);
    // Relays are outputs, not stored settings.
    model.setHandler(command::kSetRelay, oneByte([](std::uint8_t v) { return v <= 3; },
                                                 [](ReaderState& s, std::uint8_t v) { s.relays = v; }, false));
}

}  // namespace rq71::sim
