// The tags in the simulated reader's field and their memory.
//
// EPC C1G2 tags have the four banks of the air protocol, byte vectors of
// whole words: reserved (kill password words 0-1, access password words 2-3),
// EPC (StoredCRC, PC, EPC words, spare words up to the bank's size), TID and
// user. Each password and bank has the two lock bits of the lock command
// (password-protected high bit, permanent low bit); user blocks of two words
// can be permanently locked one by one. ISO 18000-6B tags are byte memories
// whose first eight bytes are the identifier, with permanent per-byte locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "frame.h"

namespace rq71::sim {

// Given by the field when a tag is added; stays with the tag.
using TagId = std::uint32_t;

namespace g2 {
// Memory bank codes.
constexpr std::uint8_t kReserved = 0, kEpc = 1, kTid = 2, kUser = 3;
// Lock targets (SetCardProtect's Select byte), index into G2Tag::locks.
constexpr std::uint8_t kKillPassword = 0, kAccessPassword = 1, kEpcBank = 2, kTidBank = 3, kUserBank = 4;
// Lock actions: bit 1 password-protected, bit 0 permanent.
constexpr std::uint8_t kOpen = 0, kPermanentlyOpen = 1, kProtected = 2, kPermanentlyLocked = 3;
// Tag error codes.
constexpr std::uint8_t kOtherError = 0x00, kMemoryOverrun = 0x03, kMemoryLocked = 0x04;
}  // namespace g2

// The CRC-16 a C1G2 tag keeps in EPC word 0: polynomial 0x1021, preset
// 0xFFFF, most significant bit first, complemented.
std::uint16_t gen2Crc16(std::span<const std::uint8_t> bytes);

struct G2Tag {
    TagId id = 0;
    Bytes reserved = Bytes(8, 0);
    Bytes epcBank;
    Bytes tid;
    Bytes user;
    std::array<std::uint8_t, 5> locks{};  // lock action per target, 0..3
    std::set<std::size_t> lockedUserBlocks;  // word address of each permanently locked block
    bool readProtected = false;
    bool eas = false;
    bool killed = false;

    // A factory-fresh tag: zero passwords, room for at least epcWords words
    // of EPC, a TID derived from the EPC unless one is given (permanently
    // locked, as TIDs come), userWords zero words of user memory.
    static G2Tag make(const Bytes& epc, std::size_t userWords = 32, Bytes tidBytes = {}, std::size_t epcWords = 8);

    std::uint16_t pc() const;
    // The EPC words the PC's length field names, cut at the bank's end.
    Bytes epc() const;
    // Writes the EPC from word 2, sets the PC length and the StoredCRC; the
    // bank grows if the EPC does not fit.
    void setEpc(const Bytes& epc);
    void updateCrc();
    std::size_t epcCapacityWords() const { return epcBank.size() / 2 - 2; }

    Bytes killPassword() const { return Bytes(reserved.begin(), reserved.begin() + 4); }
    Bytes accessPassword() const { return Bytes(reserved.begin() + 4, reserved.begin() + 8); }
    void setKillPassword(const Bytes& p);    // 4 bytes
    void setAccessPassword(const Bytes& p);  // 4 bytes

    Bytes* bank(std::uint8_t code);  // nullptr for codes above 3
    const Bytes* bank(std::uint8_t code) const;
    bool userWordLocked(std::size_t word) const;

    // Answers inventories and addressed commands.
    bool visible() const { return !killed && !readProtected; }

    enum class Access { Open, Secured, WrongPassword };
    // The state an access password puts the tag in: the all-zero password
    // is no password (secured only if the tag has none), any other must match.
    Access access(std::span<const std::uint8_t> password) const;

    // Memory operations by words; nullopt on success, else the tag error
    // code. secured: the right access password was given.
    std::optional<std::uint8_t> read(std::uint8_t bankCode, std::size_t wordPtr, std::size_t words, bool secured,
                                     Bytes& out) const;
    std::optional<std::uint8_t> write(std::uint8_t bankCode, std::size_t wordPtr, std::span<const std::uint8_t> data,
                                      bool secured);
    std::optional<std::uint8_t> erase(std::uint8_t bankCode, std::size_t wordPtr, std::size_t words, bool secured);

private:
    // Lock action that guards the word of the bank.
    std::uint8_t lockFor(std::uint8_t bankCode, std::size_t word) const;
    std::optional<std::uint8_t> writable(std::uint8_t bankCode, std::size_t wordPtr, std::size_t words,
                                         bool secured) const;
};

struct Iso6bTag {
    TagId id = 0;
    Bytes memory;             // bytes 0-7: the identifier
    std::vector<bool> locked;  // one flag per byte of memory

    // memorySize bytes, the identifier first, the rest zero; the first
    // factoryLocked bytes permanently locked (identifier and maker's data).
    static Iso6bTag make(const Bytes& uid, std::size_t memorySize = 234, std::size_t factoryLocked = 18);

    Bytes uid() const { return Bytes(memory.begin(), memory.begin() + 8); }
};

class TagField {
public:
    TagId add(G2Tag tag);
    TagId add(Iso6bTag tag);
    bool remove(TagId id);
    void clear();

    G2Tag* g2(TagId id);
    const G2Tag* g2(TagId id) const;
    Iso6bTag* iso6b(TagId id);
    const Iso6bTag* iso6b(TagId id) const;

    // In the order they were added, which is the order they answer in.
    std::vector<G2Tag>& g2Tags() { return g2_; }
    const std::vector<G2Tag>& g2Tags() const { return g2_; }
    std::vector<Iso6bTag>& iso6bTags() { return iso6b_; }
    const std::vector<Iso6bTag>& iso6bTags() const { return iso6b_; }

    std::size_t size() const { return g2_.size() + iso6b_.size(); }

private:
    std::vector<G2Tag> g2_;
    std::vector<Iso6bTag> iso6b_;
    TagId next_ = 1;
};

}  // namespace rq71::sim
