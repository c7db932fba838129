/*
 * Turns one JSON request for a named operation into a call on the reader library and shapes the
 * JSON reply. runRequest reads each argument through Args, which remembers every key it has read
 * so that finish() can reject any key the operation does not know. Operations that cannot be
 * undone must pass requireAllowed before the library call. Library result codes become replies
 * through outcome. Argument errors and refusals are thrown as BadRequest or Refused and caught at
 * the end of runRequest, which turns them into errorReply with kind "bad-request" or "refused".
 */
#include "commands.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "RQ71_C.h"
#include "rq71_common/hex.h"
#include "rq71_common/reader_values.h"
#include "rq71_common/reader_ops.h"
#include "rq71_common/result_texts.h"

namespace rq71::gateway {
namespace {

using common::Bytes;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Both exception types are caught at the end of runRequest, so any check can stop a request by
// throwing.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments of one request, each taken once; anything left over is a
// key the operation does not know.
class Args {
public:
    // Args keeps a reference, so the JSON must outlive it. A request that is not an object is
    // rejected before any key is read.
    explicit Args(const Json& j) : j_(j) {
        if (!j.is_object()) throw BadRequest("the request must be a JSON object");
    }
    // has() does not mark the key as read, so finish() still reports it unless another accessor
    // reads it.
    bool has(const char* key) const { return j_.contains(key); }
    // The key is marked as read even when it is absent, which lets optional keys pass finish().
    const Json* get(const char* key) {
        used_.insert(key);
        const auto it = j_.find(key);
        return it == j_.end() ? nullptr : &*it;
    }
    std::string text(const char* key) {
        const Json* v = get(key);
        if (!v) throw BadRequest(std::string("\"") + key + "\" is missing");
        if (!v->is_string()) throw BadRequest(std::string("\"") + key + "\" must be a string");
        return v->get<std::string>();
    }
    // Without the key, the fallback is returned if one is given; otherwise the request fails. Only
    // JSON integers are accepted, not 3.0 or "3". The range is inclusive; for example, power 31
    // against 0 to 30 gives "\"power\" is 31, outside 0 to 30".
    long number(const char* key, long lo, long hi, std::optional<long> fallback = std::nullopt) {
        const Json* v = get(key);
        if (!v) {
            if (fallback) return *fallback;
            throw BadRequest(std::string("\"") + key + "\" is missing");
        }
        if (!v->is_number_integer())
            throw BadRequest(std::string("\"") + key + "\" must be a whole number");
        const auto n = v->get<long long>();
        if (n < lo || n > hi)
            throw BadRequest(std::string("\"") + key + "\" is " + std::to_string(n) + ", outside " +
                             std::to_string(lo) + " to " + std::to_string(hi));
        return static_cast<long>(n);
    }
    Bytes hexWords(const char* key, std::size_t maxWords) {
        const auto p = common::parseHexWords(text(key), maxWords);
        if (!p) throw BadRequest(std::string("\"") + key + "\": " + p.error);
        return *p;
    }
    // An absent password becomes four zero bytes and still counts as read. A given password must
    // parse to exactly four bytes of hex.
    Bytes password(const char* key) {
        if (!has(key)) {
            used_.insert(key);
            return Bytes(4, 0);
        }
        const auto p = common::parseHexExact(text(key), 4);
        if (!p) throw BadRequest(std::string("\"") + key + "\": " + p.error);
        return *p;
    }
    // A bank can be given by name through bankByName or as an integer from 0 to 3. Any other type
    // or value fails.
    int bank() {
        const Json* v = get("bank");
        if (!v) throw BadRequest("\"bank\" is missing");
        std::optional<int> b;
        if (v->is_string()) b = common::bankByName(v->get<std::string>());
        if (v->is_number_integer() && v->get<long long>() >= 0 && v->get<long long>() <= 3) b = v->get<int>();
        if (!b) throw BadRequest("\"bank\" must be reserved, epc, tid, user or 0 to 3");
        return *b;
    }
    // finish() throws on the first key not read so far. Every operation calls it after reading its
    // arguments and before any library call, so a misspelt key fails before the tag is touched.
    void finish() const {
        for (auto it = j_.begin(); it != j_.end(); ++it)
            if (!used_.count(it.key())) throw BadRequest("\"" + it.key() + "\" is not a field of this request");
    }

private:
    const Json& j_;
    std::set<std::string> used_;
};

// One tag operation's outcome.
OJson outcome(int rc, int tagError, OJson result = OJson::object()) {
    if (rc == 0) return OJson{{"ok", true}, {"result", std::move(result)}};
    OJson e;
    e["kind"] = "reader";
    e["message"] = common::failureLine("the reader", rc, tagError);
    e["code"] = rc;
    e["tag_error"] = tagError >= 0 ? OJson(tagError) : OJson();
    return OJson{{"ok", false}, {"error", std::move(e)}};
}

// The reader's allow list must name the operation, and the refusal message tells how to permit it.
void requireAllowed(const ReaderConfig& r, const char* what, const std::string& op) {
    if (!r.allow.count(what))
        throw Refused(op + " cannot be undone and is refused: add \"" + std::string(what) + "\" to allow for reader '" +
                      r.name + "' to permit it");
}

// The position in each array is the number passed to SetCardProtect_G2, so reordering them changes
// what is sent. The odd action positions, 1 and 3, are the permanent ones, which the lock branch
// relies on.
constexpr std::array<const char*, 5> kTargets{"kill-password", "access-password", "epc", "tid", "user"};
constexpr std::array<const char*, 4> kActions{"open", "permanently-open", "protected", "permanently-locked"};

int indexIn(const auto& names, const std::string& s) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (s == names[i]) return static_cast<int>(i);
    return -1;
}

// A failed read gives an error outcome with no result.
OJson info(common::ReaderLink& link) {
    common::ReaderInfo i;
    const int rc = common::readReaderInfo(link, i);
    return rc == 0 ? outcome(0, -1, infoJson(i)) : outcome(rc, -1);
}

}  // namespace

// Unlike outcome, this reply carries no code and no tag_error.
OJson errorReply(const std::string& kind, const std::string& message) {
    return OJson{{"ok", false}, {"error", OJson{{"kind", kind}, {"message", message}}}};
}

OJson infoJson(const common::ReaderInfo& i) {
    OJson j;
    char adr[8];
    // The address is written as two uppercase hex digits; for example, 10 becomes "0A".
    std::snprintf(adr, sizeof adr, "%02X", i.address);
    j["address"] = adr;
    j["model"] = i.modelName();
    j["version"] = i.version();
    j["protocols"] = i.supports6B() ? OJson::array({"C1G2", "6B"}) : OJson::array({"C1G2"});
    // band_name is added only when bandByCode knows the decoded band.
    const int band = common::decodeBand(i.frequency);
    j["band"] = band;
    if (const auto* b = common::bandByCode(band)) j["band_name"] = b->name;
    j["min_channel"] = common::minChannel(i.frequency);
    j["max_channel"] = common::maxChannel(i.frequency);
    j["power_dbm"] = i.powerDbm;
    j["scan_time"] = i.scanTime;
    return j;
}

OJson runRequest(const std::string& op, const Json& json, const ReaderConfig& reader, common::ReaderLink& link) {
    try {
        Args a(json);
        // Every library call below uses this address and handle.
        std::uint8_t* adr = link.address();
        const int h = link.handle();
        // err stays -1 unless a library call sets it, and outcome then writes tag_error as null.
        int err = -1;
        if (op == "info") {
            a.finish();
            return info(link);
        }
        // Each key is looked up first so that an absent one leaves its value at -1, meaning it is
        // not changed. Power is set before scan time, so a failed power change means scan time is
        // never written.
        if (op == "config") {
            const Json* power = a.get("power");
            const Json* scan = a.get("scan_time");
            const long p = power ? a.number("power", 0, 30) : -1;
            const long s = scan ? a.number("scan_time", 3, 255) : -1;
            a.finish();
            if (p >= 0)
                if (const int rc = SetPowerDbm(adr, static_cast<int>(p), h); rc != 0) return outcome(rc, -1);
            if (s >= 0) {
                auto st = static_cast<unsigned char>(s);
                if (const int rc = WriteScanTime(adr, &st, h); rc != 0) return outcome(rc, -1);
            }
            return info(link);  // also gives the library the new scan time
        }
        // write-epc names no tag by EPC. The new EPC may be up to 31 words, and its byte length is
        // passed to the library.
        if (op == "write-epc") {
            Bytes epc = a.hexWords("new_epc", 31);
            Bytes pw = a.password("password");
            a.finish();
            const int rc = WriteEPC_G2(adr, pw.data(), epc.data(), static_cast<unsigned char>(epc.size()), &err, h);
            return outcome(rc, err, OJson{{"epc", common::toHex(epc)}});
        }
        // The rest address one tag by its EPC.
        static const std::set<std::string> kTagOps{"read", "write", "erase", "lock", "kill", "lock-block"};
        // Any operation not handled above and not in this set is rejected before any tag argument
        // is read.
        if (!kTagOps.count(op)) throw BadRequest("'" + op + "' is not an operation");
        // Every remaining operation requires "epc", and e is its length in bytes.
        Bytes epc = a.hexWords("epc", 31);
        const auto e = static_cast<unsigned char>(epc.size());
        // finish() runs before requireAllowed, so a malformed kill request is reported as a bad
        // request rather than as a refusal.
        if (op == "kill") {
            Bytes killPw = a.password("kill_password");
            a.finish();
            requireAllowed(reader, "kill", op);
            const int rc = DestroyCard_G2(adr, epc.data(), killPw.data(), 0, 0, 0, e, &err, h);
            return outcome(rc, err);
        }
        Bytes pw = a.password("password");
        if (op == "read" || op == "erase") {
            const int bank = a.bank();
            const long address = a.number("address", 0, 255);
            // Read allows up to 120 words and erase up to 255.
            const long count = a.number("count", 1, op == "read" ? 120 : 255);
            a.finish();
            if (op == "erase") {
                const int rc = EraseCard_G2(adr, epc.data(), static_cast<unsigned char>(bank),
                                            static_cast<unsigned char>(address), static_cast<unsigned char>(count),
                                            pw.data(), 0, 0, 0, e, &err, h);
                return outcome(rc, err);
            }
            // 250 bytes hold the largest read, 120 words or 240 bytes. The result is count × 2
            // bytes as hex; for example, count 4 gives 16 hex digits.
            std::array<unsigned char, 250> data{};
            const int rc = ReadCard_G2(adr, epc.data(), static_cast<unsigned char>(bank),
                                       static_cast<unsigned char>(address), static_cast<unsigned char>(count),
                                       pw.data(), 0, 0, 0, data.data(), e, &err, h);
            return outcome(rc, err,
                           OJson{{"data", common::toHex(std::span(data.data(), static_cast<std::size_t>(count) * 2))}});
        }
        if (op == "write") {
            const int bank = a.bank();
            const long address = a.number("address", 0, 255);
            Bytes data = a.hexWords("data", 120);
            a.finish();
            const int rc = WriteCard_G2(adr, epc.data(), static_cast<unsigned char>(bank),
                                        static_cast<unsigned char>(address), static_cast<unsigned char>(data.size()),
                                        data.data(), pw.data(), 0, 0, 0, 0, e, &err, h);
            // The parsed data is in bytes, so half its size is the number of words written.
            return outcome(rc, err, OJson{{"words", data.size() / 2}});
        }
        if (op == "lock") {
            const int target = indexIn(kTargets, a.text("target"));
            if (target < 0) throw BadRequest("\"target\" must be kill-password, access-password, epc, tid or user");
            const int action = indexIn(kActions, a.text("action"));
            if (action < 0)
                throw BadRequest("\"action\" must be open, protected, permanently-open or permanently-locked");
            a.finish();
            // The odd actions, permanently-open and permanently-locked, need "permanent-lock" in
            // the reader's allow list.
            if (action & 1) requireAllowed(reader, "permanent-lock", "a permanent lock");
            const int rc = SetCardProtect_G2(adr, epc.data(), static_cast<unsigned char>(target),
                                             static_cast<unsigned char>(action), pw.data(), 0, 0, 0, e, &err, h);
            return outcome(rc, err);
        }
        // lock-block
        const long block = a.number("block", 0, 255);
        a.finish();
        requireAllowed(reader, "lock-block", op);
        const int rc = LockUserBlock_G2(adr, epc.data(), pw.data(), 0, 0, 0, static_cast<unsigned char>(block), e,
                                        &err, h);
        return outcome(rc, err);
    } catch (const BadRequest& e) {
        return errorReply("bad-request", e.what());
    } catch (const Refused& e) {
        return errorReply("refused", e.what());
    }
}

}  // namespace rq71::gateway
