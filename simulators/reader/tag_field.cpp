/*
 * Models the memory of the simulated tags and the field that holds them. C1G2 tags keep their four
 * banks as byte vectors; setEpc and EPC-bank writes keep the PC length field and the StoredCRC in
 * step through updateCrc. Reads, writes and erases first check the word range against the bank,
 * then the lock action guarding each word, so a refused operation leaves memory untouched. ISO
 * 18000-6B tags are a flat byte memory with one lock flag per byte. TagField stores both kinds in
 * insertion order and gives out ids from a single counter they share.
 */
#include "tag_field.h"

#include <algorithm>
#include <stdexcept>

namespace rq71::sim {

// Bits are processed most significant first: each byte is XORed into the register's high byte,
// then shifted eight times, XORing in 0x1021 whenever a 1 leaves the top. Empty input returns
// ~0xFFFF, which is 0x0000.
std::uint16_t gen2Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0xFFFF;
    for (std::uint8_t b : bytes) {
        reg = static_cast<std::uint16_t>(reg ^ (b << 8));
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000u) ? static_cast<std::uint16_t>((reg << 1) ^ 0x1021u)
                                  : static_cast<std::uint16_t>(reg << 1);
    }
    return static_cast<std::uint16_t>(~reg);
}

namespace {

// The hash is 64-bit FNV-1a over the EPC bytes. Its low six bytes, least significant first, follow
// the six fixed bytes, giving a 12-byte (6-word) TID.
Bytes derivedTid(const Bytes& epc) {
    // A maker prefix, then a serial from the EPC, so each tag differs and
    // the same EPC always gets the same TID.
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : epc) h = (h ^ b) * 1099511628211ull;
    Bytes tid{0xE2, 0x80, 0x11, 0x60, 0x20, 0x00};
    for (int i = 0; i < 6; ++i) tid.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
    return tid;
}

}  // namespace

G2Tag G2Tag::make(const Bytes& epc, std::size_t userWords, Bytes tidBytes, std::size_t epcWords) {
    if (epc.size() % 2 != 0) throw std::invalid_argument("an EPC is whole words");
    if (tidBytes.size() % 2 != 0) throw std::invalid_argument("a TID is whole words");
    G2Tag t;
    // Two words for StoredCRC and PC, plus the larger of epcWords and the EPC's own length. For
    // example, a 12-byte EPC with epcWords 8 gives 2*(2+8) = 20 bytes, and the PC then names 6
    // words.
    t.epcBank.assign(2 * (2 + std::max(epcWords, epc.size() / 2)), 0);
    t.setEpc(epc);
    // A supplied TID replaces the derived one; it must be whole words, as checked above.
    t.tid = tidBytes.empty() ? derivedTid(epc) : std::move(tidBytes);
    t.user.assign(2 * userWords, 0);
    t.locks[g2::kTidBank] = g2::kPermanentlyLocked;
    return t;
}

std::uint16_t G2Tag::pc() const { return static_cast<std::uint16_t>(epcBank[2] << 8 | epcBank[3]); }

Bytes G2Tag::epc() const {
    // The PC's top five bits are the EPC length in words. Clamping to the capacity keeps a PC
    // written directly with a larger length from reading past the bank's end.
    const std::size_t words = std::min<std::size_t>(pc() >> 11, epcCapacityWords());
    return Bytes(epcBank.begin() + 4, epcBank.begin() + 4 + static_cast<std::ptrdiff_t>(2 * words));
}

void G2Tag::setEpc(const Bytes& epc) {
    const std::size_t words = epc.size() / 2;
    if (epcBank.size() < 2 * (2 + words)) epcBank.resize(2 * (2 + words), 0);
    std::copy(epc.begin(), epc.begin() + static_cast<std::ptrdiff_t>(2 * words), epcBank.begin() + 4);
    // Only the length field changes; the PC's other bits stay.
    const auto pcWord = static_cast<std::uint16_t>((pc() & 0x07FF) | (words << 11));
    epcBank[2] = static_cast<std::uint8_t>(pcWord >> 8);
    epcBank[3] = static_cast<std::uint8_t>(pcWord);
    updateCrc();
}

void G2Tag::updateCrc() {
    const std::size_t words = std::min<std::size_t>(pc() >> 11, epcCapacityWords());
    // The CRC covers the PC and the EPC words (bytes 2 onward), never the StoredCRC bytes
    // themselves.
    const std::uint16_t crc = gen2Crc16(std::span(epcBank).subspan(2, 2 + 2 * words));
    epcBank[0] = static_cast<std::uint8_t>(crc >> 8);
    epcBank[1] = static_cast<std::uint8_t>(crc);
}

void G2Tag::setKillPassword(const Bytes& p) {
    if (p.size() != 4) throw std::invalid_argument("a password is 4 bytes");
    std::copy(p.begin(), p.end(), reserved.begin());
}

void G2Tag::setAccessPassword(const Bytes& p) {
    if (p.size() != 4) throw std::invalid_argument("a password is 4 bytes");
    std::copy(p.begin(), p.end(), reserved.begin() + 4);
}

Bytes* G2Tag::bank(std::uint8_t code) {
    // The non-const overload forwards to the const one; the const_cast is sound because *this is
    // not const here.
    return const_cast<Bytes*>(static_cast<const G2Tag&>(*this).bank(code));
}

const Bytes* G2Tag::bank(std::uint8_t code) const {
    switch (code) {
    case g2::kReserved: return &reserved;
    case g2::kEpc: return &epcBank;
    case g2::kTid: return &tid;
    case g2::kUser: return &user;
    default: return nullptr;
    }
}

bool G2Tag::userWordLocked(std::size_t word) const {
    // Clearing bit 0 maps a word to the even address of its two-word block, so words 4 and 5 both
    // look up block 4.
    return lockedUserBlocks.count(word & ~std::size_t{1}) != 0;
}

G2Tag::Access G2Tag::access(std::span<const std::uint8_t> password) const {
    // If the given password is all zero, the result is Secured when the tag's own password is also
    // zero, otherwise Open. Any other password must match byte for byte; std::equal over both
    // ranges also fails on a length mismatch.
    const bool zero = std::all_of(password.begin(), password.end(), [](std::uint8_t b) { return b == 0; });
    const Bytes mine = accessPassword();
    if (zero) return std::all_of(mine.begin(), mine.end(), [](std::uint8_t b) { return b == 0; }) ? Access::Secured
                                                                                                  : Access::Open;
    return std::equal(password.begin(), password.end(), mine.begin(), mine.end()) ? Access::Secured
                                                                                  : Access::WrongPassword;
}

std::uint8_t G2Tag::lockFor(std::uint8_t bankCode, std::size_t word) const {
    switch (bankCode) {
    // Reserved words 0-1 fall under the kill-password lock, and words 2 and up under the
    // access-password lock.
    case g2::kReserved: return locks[word < 2 ? g2::kKillPassword : g2::kAccessPassword];
    case g2::kEpc: return locks[g2::kEpcBank];
    case g2::kTid: return locks[g2::kTidBank];
    // The user bank and any other code land here; bank() has already turned away unknown codes.
    default: return locks[g2::kUserBank];
    }
}

namespace {
// Password-protected needs the secured state; permanently locked never opens.
bool lockAllows(std::uint8_t action, bool secured) {
    return action == g2::kOpen || action == g2::kPermanentlyOpen || (action == g2::kProtected && secured);
}
}  // namespace

std::optional<std::uint8_t> G2Tag::read(std::uint8_t bankCode, std::size_t wordPtr, std::size_t words, bool secured,
                                        Bytes& out) const {
    const Bytes* b = bank(bankCode);
    // An unknown bank, or a range ending past the bank's last whole word, counts as an overrun. A
    // zero-word read at the bank's end succeeds with empty output.
    if (!b || wordPtr + words > b->size() / 2) return g2::kMemoryOverrun;
    // Banks are always readable; the passwords only as their locks allow.
    if (bankCode == g2::kReserved)
        for (std::size_t w = wordPtr; w < wordPtr + words; ++w)
            if (!lockAllows(lockFor(bankCode, w), secured)) return g2::kMemoryLocked;
    out.assign(b->begin() + static_cast<std::ptrdiff_t>(2 * wordPtr),
               b->begin() + static_cast<std::ptrdiff_t>(2 * (wordPtr + words)));
    return std::nullopt;
}

std::optional<std::uint8_t> G2Tag::writable(std::uint8_t bankCode, std::size_t wordPtr, std::size_t words,
                                            bool secured) const {
    const Bytes* b = bank(bankCode);
    if (!b || wordPtr + words > b->size() / 2) return g2::kMemoryOverrun;
    // Every word is checked before anything is copied, so a refused write changes nothing.
    for (std::size_t w = wordPtr; w < wordPtr + words; ++w) {
        if (!lockAllows(lockFor(bankCode, w), secured)) return g2::kMemoryLocked;
        // Permanently locked user blocks refuse writes even when the user-bank lock action allows
        // them.
        if (bankCode == g2::kUser && userWordLocked(w)) return g2::kMemoryLocked;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> G2Tag::write(std::uint8_t bankCode, std::size_t wordPtr,
                                         std::span<const std::uint8_t> data, bool secured) {
    // The word count is data.size()/2, so a trailing odd byte is neither checked nor copied.
    if (const auto err = writable(bankCode, wordPtr, data.size() / 2, secured)) return err;
    Bytes& b = *bank(bankCode);
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2 * 2),
              b.begin() + static_cast<std::ptrdiff_t>(2 * wordPtr));
    // The tag keeps its StoredCRC itself; a write to word 0 does not stick.
    if (bankCode == g2::kEpc) updateCrc();
    return std::nullopt;
}

std::optional<std::uint8_t> G2Tag::erase(std::uint8_t bankCode, std::size_t wordPtr, std::size_t words,
                                         bool secured) {
    // Erasing is a write of zero words, so it follows the same range and lock rules.
    return write(bankCode, wordPtr, Bytes(2 * words, 0), secured);
}

Iso6bTag Iso6bTag::make(const Bytes& uid, std::size_t memorySize, std::size_t factoryLocked) {
    if (uid.size() != 8) throw std::invalid_argument("an ISO 18000-6B identifier is 8 bytes");
    if (memorySize < 8) throw std::invalid_argument("an ISO 18000-6B tag holds at least its identifier");
    Iso6bTag t;
    t.memory.assign(memorySize, 0);
    std::copy(uid.begin(), uid.end(), t.memory.begin());
    t.locked.assign(memorySize, false);
    // The std::min keeps a factoryLocked larger than the memory from running past the flag vector.
    std::fill_n(t.locked.begin(), std::min(factoryLocked, memorySize), true);
    return t;
}

TagId TagField::add(G2Tag tag) {
    tag.id = next_++;
    g2_.push_back(std::move(tag));
    return g2_.back().id;
}

TagId TagField::add(Iso6bTag tag) {
    // Padding with false keeps the per-byte lock lookups in range for a tag built without make().
    if (tag.locked.size() != tag.memory.size()) tag.locked.resize(tag.memory.size(), false);
    tag.id = next_++;
    iso6b_.push_back(std::move(tag));
    return iso6b_.back().id;
}

bool TagField::remove(TagId id) {
    // Removal is tried in both vectors; the sum is nonzero only if a tag with this id was removed.
    const auto n = std::erase_if(g2_, [id](const G2Tag& t) { return t.id == id; }) +
                   std::erase_if(iso6b_, [id](const Iso6bTag& t) { return t.id == id; });
    return n != 0;
}

void TagField::clear() {
    g2_.clear();
    iso6b_.clear();
}

G2Tag* TagField::g2(TagId id) { return const_cast<G2Tag*>(static_cast<const TagField&>(*this).g2(id)); }

const G2Tag* TagField::g2(TagId id) const {
    const auto it = std::find_if(g2_.begin(), g2_.end(), [id](const G2Tag& t) { return t.id == id; });
    return it == g2_.end() ? nullptr : &*it;
}

Iso6bTag* TagField::iso6b(TagId id) {
    return const_cast<Iso6bTag*>(static_cast<const TagField&>(*this).iso6b(id));
}

const Iso6bTag* TagField::iso6b(TagId id) const {
    const auto it = std::find_if(iso6b_.begin(), iso6b_.end(), [id](const Iso6bTag& t) { return t.id == id; });
    return it == iso6b_.end() ? nullptr : &*it;
}

}  // namespace rq71::sim
