// EPC C1G2 lock, kill, read protection, EAS and user-block lock.
//
// Password rules, as the air protocol has them: an access password of all
// zeros is no password; any other must be the tag's (0x05). Lock, EAS and
// block lock need the secured state, so a tag with an access password needs
// it given. The reader refuses an all-zero access password before talking
// to the tag for the commands that make no sense without one (lock and the
// read-protection commands, 0x0C), and an all-zero kill password (0x0A).
// Read-protected tags answer no inventory and no EPC-addressed command; the
// commands without EPC reach them (the first live tag in the field).
#include "command_support.h"

namespace rq71::sim {

namespace {

using detail::allZero;
using detail::answer;
using detail::tagError;

// Password first in the body.
G2Tag* findTag(ReaderModel& m, const Request& req, const detail::Addressed& a, bool needSecured,
               std::vector<Frame>& refusal) {
    return detail::findTag(m, req, a, a.body.first(4), needSecured, refusal);
}

std::vector<Frame> destroyCard(ReaderModel& m, const Request& req) {
    const auto a = detail::parseAddressed(req.params, 4);
    if (!a) return answer(m, req, status::kLengthError);
    if (!detail::maskValid(*a)) return answer(m, req, status::kParameterError);
    const auto kill = a->body.first(4);
    if (allZero(kill)) return answer(m, req, status::kZeroKillPassword);
    G2Tag* tag = detail::selectTag(m, *a);
    if (!tag) return answer(m, req, status::kNoTag);
    const Bytes mine = tag->killPassword();
    if (!std::equal(kill.begin(), kill.end(), mine.begin(), mine.end()))
        return answer(m, req, status::kWrongKillPassword);
    tag->killed = true;
    return answer(m, req, status::kSuccess);
}

std::vector<Frame> setCardProtect(ReaderModel& m, const Request& req) {
    // Select and SetProtect come before the password here.
    const auto a = detail::parseAddressed(req.params, 6);
    if (!a) return answer(m, req, status::kLengthError);
    const std::uint8_t select = a->body[0], action = a->body[1];
    if (select > g2::kUserBank || action > g2::kPermanentlyLocked || !detail::maskValid(*a))
        return answer(m, req, status::kParameterError);
    const auto password = a->body.subspan(2, 4);
    if (allZero(password)) return answer(m, req, status::kZeroAccessPassword);
    G2Tag* tag = detail::selectTag(m, *a);
    if (!tag) return answer(m, req, status::kNoTag);
    if (tag->access(password) != G2Tag::Access::Secured) return answer(m, req, status::kWrongPassword);
    std::uint8_t& lock = tag->locks[select];
    if (lock != action) {
        // A permanent setting stays: permanently open cannot be locked,
        // permanently locked cannot be changed.
        if (lock == g2::kPermanentlyOpen) return answer(m, req, status::kCannotLock);
        if (lock == g2::kPermanentlyLocked) return answer(m, req, status::kAlreadyLocked);
        lock = action;
    }
    return answer(m, req, status::kSuccess);
}

std::vector<Frame> setReadProtect(ReaderModel& m, const Request& req) {
    const auto a = detail::parseAddressed(req.params, 4);
    if (!a) return answer(m, req, status::kLengthError);
    if (!detail::maskValid(*a)) return answer(m, req, status::kParameterError);
    if (allZero(a->body.first(4))) return answer(m, req, status::kZeroAccessPassword);
    std::vector<Frame> refusal;
    G2Tag* tag = findTag(m, req, *a, true, refusal);
    if (!tag) return refusal;
    tag->readProtected = true;
    return answer(m, req, status::kSuccess);
}

// SetMultiReadProtect and RemoveReadProtect: the password only.
template <bool Protect>
std::vector<Frame> singleTagProtect(ReaderModel& m, const Request& req) {
    if (auto r = detail::wrongLength(m, req, 4)) return *r;
    if (allZero(req.params)) return answer(m, req, status::kZeroAccessPassword);
    G2Tag* tag = detail::singleTag(m);
    if (!tag) return answer(m, req, status::kNoTag);
    if (tag->readProtected == Protect)
        return answer(m, req, Protect ? status::kAlreadyProtected : status::kNotProtected);
    if (tag->access(req.params) != G2Tag::Access::Secured) return answer(m, req, status::kWrongPassword);
    tag->readProtected = Protect;
    return answer(m, req, status::kSuccess);
}

std::vector<Frame> checkReadProtected(ReaderModel& m, const Request& req) {
    const G2Tag* tag = detail::singleTag(m);
    if (!tag) return answer(m, req, status::kNoTag);
    const std::uint8_t data[1]{tag->readProtected ? std::uint8_t{1} : std::uint8_t{0}};
    return answer(m, req, status::kSuccess, data);
}

// SetEASAlarm and LockUserBlock: EPC, password, one byte, mask.
std::vector<Frame> setEasAlarm(ReaderModel& m, const Request& req) {
    const auto a = detail::parseAddressed(req.params, 5);
    if (!a) return answer(m, req, status::kLengthError);
    if (a->body[4] > 1 || !detail::maskValid(*a)) return answer(m, req, status::kParameterError);
    std::vector<Frame> refusal;
    G2Tag* tag = findTag(m, req, *a, true, refusal);
    if (!tag) return refusal;
    tag->eas = a->body[4] == 1;
    return answer(m, req, status::kSuccess);
}

std::vector<Frame> checkEasAlarm(ReaderModel& m, const Request& req) {
    // The alarm answers whatever the tag's read protection.
    const auto& tags = m.tags().g2Tags();
    const bool alarm = std::any_of(tags.begin(), tags.end(), [](const G2Tag& t) { return !t.killed && t.eas; });
    return answer(m, req, alarm ? status::kSuccess : status::kNoTag);
}

std::vector<Frame> lockUserBlock(ReaderModel& m, const Request& req) {
    const auto a = detail::parseAddressed(req.params, 5);
    if (!a) return answer(m, req, status::kLengthError);
    const std::size_t block = a->body[4];
    if (block % 2 != 0 || !detail::maskValid(*a)) return answer(m, req, status::kParameterError);
    std::vector<Frame> refusal;
    G2Tag* tag = findTag(m, req, *a, true, refusal);
    if (!tag) return refusal;
    if (block + 2 > tag->user.size() / 2) return tagError(m, req, g2::kMemoryOverrun);
    if (!tag->lockedUserBlocks.insert(block).second) return answer(m, req, status::kAlreadyLocked);
    return answer(m, req, status::kSuccess);
}

}  // namespace

void addEpcSecurityCommands(ReaderModel& model) {
    model.setHandler(command::kDestroyCardG2, destroyCard);
    model.setHandler(command::kSetCardProtectG2, setCardProtect);
    model.setHandler(command::kSetReadProtectG2, setReadProtect);
    model.setHandler(command::kSetMultiReadProtectG2, singleTagProtect<true>);
    model.setHandler(command::kRemoveReadProtectG2, singleTagProtect<false>);
    model.setHandler(command::kCheckReadProtectedG2, checkReadProtected);
    model.setHandler(command::kSetEasAlarmG2, setEasAlarm);
    model.setHandler(command::kCheckEasAlarmG2, checkEasAlarm);
    model.setHandler(command::kLockUserBlockG2, lockUserBlock);
}

}  // namespace rq71::sim
