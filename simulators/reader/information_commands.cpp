// Commands that report what the reader is and how it is set up.
#include <array>

#include "reader_model.h"

namespace rq71::sim {

namespace {

std::vector<Frame> getReaderInformation(ReaderModel& m, const Request& req) {
    // Parameters, if a host sends any, are ignored like the rest of the frame.
    const ReaderState& s = m.state();
    const std::array<std::uint8_t, 8> data{s.versionMajor, s.versionMinor, s.readerType, s.protocolFlags,
                                           s.dmaxfre,      s.dminfre,      s.powerDbm,   s.scanTime};
    return {m.reply(req, status::kSuccess, data)};
}

}  // namespace

void addInformationCommands(ReaderModel& model) {
    model.setHandler(command::kGetReaderInformation, getReaderInformation);
}

}  // namespace rq71::sim
