// Requests over MQTT, run by a reader's worker between inventory rounds.
//
// Operations (the request is a JSON object; hex in upper or lower case):
//   info                                       what the reader reports
//   config     [power 0..30] [scan_time 3..255]  sets what is given, then as info
//   read       epc, bank, address, count      words of a bank
//   write      epc, bank, address, data       words (hex) into a bank
//   erase      epc, bank, address, count
//   write-epc  new_epc                        the one tag in the field
//   lock       epc, target, action            target: kill-password, access-password,
//                                              epc, tid, user; action: open, protected,
//                                              permanently-open, permanently-locked
//   kill       epc, kill_password             irreversible
//   lock-block epc, block                     irreversible (a user block, word address)
// Every tag operation takes "password" (8 hex digits, default 00000000).
// bank: reserved, epc, tid, user or 0..3; address and count in words.
// kill, the permanent lock actions and lock-block are refused unless the
// reader's `allow` list names kill, permanent-lock or lock-block.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "config.h"
#include "rq71_common/link.h"
#include "rq71_common/reader_values.h"

namespace rq71::gateway {

// What the request asks, checked and converted before anything is sent.
struct Request;

// Replies: {"ok":true,"result":{...}} or
// {"ok":false,"error":{"kind":"bad-request"|"refused"|"reader","message":...,
//  "code":N,"tag_error":N}}.
nlohmann::ordered_json errorReply(const std::string& kind, const std::string& message);

// Checks the request against the operation and the reader's config; a bad
// one gets its error reply and nothing reaches the reader.
nlohmann::ordered_json runRequest(const std::string& operation, const nlohmann::json& args,
                                  const ReaderConfig& reader, common::ReaderLink& link);

// The reader's information as JSON (status and replies).
nlohmann::ordered_json infoJson(const common::ReaderInfo& info);

}  // namespace rq71::gateway
