// The reader itself, without any transport: a request frame in, the reply
// frames out, plus what it does on its own in active and trigger mode. Each
// command lives in a handler in the dispatch table, so new command groups
// register themselves without touching the dispatcher.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "frame.h"
#include "radio_model.h"
#include "reader_state.h"
#include "tag_field.h"

namespace rq71::sim {

using Clock = std::chrono::steady_clock;

// A checked request, split into its fields. params and frame point into the
// caller's frame and live only for the handler call.
struct Request {
    std::uint8_t address;
    std::uint8_t cmd;
    std::span<const std::uint8_t> params;
    std::span<const std::uint8_t> frame;
};

// One code sent on the Wiegand lines (data bits with both parity bits).
struct WiegandWord {
    int bits;  // 26 or 34
    std::uint64_t value;
    bool operator==(const WiegandWord&) const = default;
};

// What active and trigger mode keep between rounds of reports.
struct ActiveRun {
    std::optional<Clock::time_point> next;  // the next round; none while idle
    bool triggerAsserted = false;           // the trigger input is at its active level
    std::optional<Clock::time_point> triggerUntil;  // after release, reports go on until then
    std::map<TagId, Clock::time_point> lastReported;  // for the single-tag filter time
};

// Tags that answered one inventory round, in field order.
struct InventoryRound {
    std::vector<TagId> tags;
    bool ranOut = false;  // more tags answered than the scan time let the reader take
};

class ReaderModel {
public:
    // Returns the reply frames in order; none means the reader stays silent.
    using Handler = std::function<std::vector<Frame>(ReaderModel&, const Request&)>;
    using UnsolicitedSink = std::function<void(std::span<const std::uint8_t>)>;

    explicit ReaderModel(ReaderState initial = {}, TagField tags = {}, RadioSettings radio = {});

    // Frames with a bad Len, a bad CRC or another reader's address get no
    // answer; commands without a handler get Status 0xFE.
    std::vector<Frame> handle(std::span<const std::uint8_t> frame);

    void setHandler(std::uint8_t cmd, Handler h);
    void removeHandler(std::uint8_t cmd);
    bool hasHandler(std::uint8_t cmd) const;

    ReaderState& state() { return state_; }
    const ReaderState& state() const { return state_; }
    TagField& tags() { return tags_; }
    const TagField& tags() const { return tags_; }
    RadioModel& radio() { return radio_; }
    const RadioModel& radio() const { return radio_; }

    // A reply from this reader to req with the given status and data.
    Frame reply(const Request& req, std::uint8_t st, std::span<const std::uint8_t> data = {}) const;
    // Status for a settings command that applied its value: 0x13 while the
    // settings memory fails, else success.
    std::uint8_t savedStatus() const;

    // Bytes the reader sends on its own (active mode). Without a sink they
    // are dropped, as nobody is listening.
    void setUnsolicitedSink(UnsolicitedSink sink) { sink_ = std::move(sink); }
    void sendUnsolicited(std::span<const std::uint8_t> bytes);

    // One inventory round over the visible tags that pass the filter.
    InventoryRound inventoryG2(const std::function<bool(const G2Tag&)>& filter = {});
    InventoryRound inventory6B(const std::function<bool(const Iso6bTag&)>& filter = {});

    // Active and trigger mode. nextTick is when the reader next wants to act
    // (none while it only answers); tick runs what is due by now. A service
    // loop sleeps until nextTick and then calls tick.
    std::optional<Clock::time_point> nextTick();
    void tick(Clock::time_point now);
    // Starts the rounds afresh after a work-mode change.
    void restartActive(Clock::time_point now);
    // Trigger modes: the input reaches (true) or leaves its active level.
    void setTrigger(bool asserted, Clock::time_point now = Clock::now());
    ActiveRun& activeRun() { return active_; }

    // Codes sent on the Wiegand output, oldest first.
    std::vector<WiegandWord>& wiegandOutput() { return wiegand_; }

private:
    ReaderState state_;
    TagField tags_;
    RadioModel radio_;
    std::array<Handler, 256> handlers_;
    UnsolicitedSink sink_;
    ActiveRun active_;
    std::vector<WiegandWord> wiegand_;
};

// Command groups; each adds its handlers to the table.
void addInformationCommands(ReaderModel& model);
void addSettingsCommands(ReaderModel& model);
void addWorkModeCommands(ReaderModel& model);
void addEpcCommands(ReaderModel& model);
void addEpcSecurityCommands(ReaderModel& model);
void addIso6bCommands(ReaderModel& model);

// One round of active-mode reports (work_mode_commands.cpp).
void sendActiveReports(ReaderModel& model, Clock::time_point now);

}  // namespace rq71::sim
