// The frame log: switched per link at open by "writelog.txt" in the working
// directory, one file per minute, one CR LF line per record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RQ71_C.h"
#include "support/link_helpers.h"
#include "support/scripted_peer.h"

namespace {

using namespace rq71link;
using rq71test::Reply;
using rq71test::ScriptedPeer;
using Kind = ScriptedPeer::Kind;

// A writable array rather than a string literal, so it can be passed where a char* address is
// expected.
char kLoopback[] = "127.0.0.1";
// Touched in the temporary working directory before an open so that the open switches that link's
// log on.
const char kSwitch[] = "writelog.txt";

// One parsed log line, kept with the name of the file it came from so that lines and files can be
// checked against each other.
struct Record {
    std::string file;
    std::string line;  // without its line end
    // Four digits, hour then minute, taken from the record's own timestamp.
    std::string hhmm;
    // 'W' for a frame written to the link, 'R' for a read from it; the regex admits no other
    // letter.
    char dir;
    // The payload decoded from the hex field; an empty field gives an empty vector.
    Bytes bytes;
};

// The minutes during which records may have been written.
class Minutes {
public:
    // Adds the log name for the current minute. Calling it before and after every logged exchange
    // covers a minute boundary crossed mid-test; the set absorbs repeats.
    void mark() { names_.insert(logNameNow()); }
    const std::set<std::string>& names() const { return names_; }

private:
    std::set<std::string> names_;
};

// Reads whitespace-separated tokens as base-16 bytes, so "04 FF " gives {0x04, 0xFF}. The trailing
// space yields no extra token. The regex has already limited the text to hex pairs.
Bytes parseHex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

// Every record of every log file, oldest file first; each file must be
// named after one of the minutes, private to its owner, and well formed.
std::vector<Record> readRecords(const ScopedTempCwd& dir, const Minutes& minutes) {
    // Whole-line pattern: a bracketed time with hour, minute and second, then a three-digit field,
    // then the direction and zero or more uppercase hex pairs, each followed by a space. Captures
    // 1 and 2 are hour and minute, 3 is the direction, 4 is the hex.
    static const std::regex kLine(R"(\[(\d\d):(\d\d):\d\d \d\d\d\]; ([WR]) ; ((?:[0-9A-F]{2} )*); )");
    std::vector<std::string> files = dir.filesEndingWith(".log");
    // Plain name order is what arranges the files oldest first.
    std::sort(files.begin(), files.end());
    std::vector<Record> out;
    for (const std::string& f : files) {
        // A stray file is reported, but its records are still read and returned.
        EXPECT_TRUE(minutes.names().count(f)) << f << " is not named after the minute of its records";
        struct stat st {};
        EXPECT_EQ(::stat((dir.path() + "/" + f).c_str(), &st), 0);
        // Only the permission bits are compared: owner read and write, nothing for group or
        // others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
        const std::string text = readFile(dir.path() + "/" + f);
        // The file must end in CR LF, so even its last record is terminated. An empty or one-byte
        // file fails here.
        EXPECT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) << f;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // A final piece without CR LF runs to the end of the text. The pos then passes size,
            // and the loop ends.
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            std::smatch m;
            // A malformed line is reported and skipped, so the lines after it are still checked.
            if (!std::regex_match(line, m, kLine) || line.find('\n') != std::string::npos) {
                ADD_FAILURE() << "malformed record in " << f << ": [" << line << "]";
                continue;
            }
            const std::string hhmm = m[1].str() + m[2].str();
            // The file name must hold the record's hour and minute at characters 6 to 9. For
            // example, a record stamped [14:05:…] belongs in a file with "1405" there.
            EXPECT_EQ(hhmm, f.substr(6, 4)) << "record of another minute in " << f;
            out.push_back({f, line, hhmm, m[3].str()[0], parseHex(m[4].str())});
        }
    }
    return out;
}

// Counts the records of one direction across all files; callers re-read every file, so the counts
// are cumulative.
std::size_t countDir(const std::vector<Record>& records, char dir) {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [dir](const Record& r) { return r.dir == dir; }));
}

// Joins the payloads of all 'R' records in order, so that a reply logged over several reads
// compares equal to the whole frame.
Bytes receivedBytes(const std::vector<Record>& records) {
    Bytes all;
    for (const Record& r : records)
        if (r.dir == 'R') all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    return all;
}

// Points the COM number at the peer's pty, then opens with baud code 5 and its probe. The handle
// is discarded; true only for a zero result.
bool openSerial(ScriptedPeer& peer, int com) {
    peer.bindCom(com);
    unsigned char adr = 0xFF;
    int handle = 0;
    return OpenComPort(com, &adr, 5, &handle) == 0;
}

// Matches the whole line of the expected write for the reader-information request, accepting any
// timestamp.
void expectInfoRequestLine(const Record& r) {
    static const std::regex kExact(R"(\[\d\d:\d\d:\d\d \d\d\d\]; W ; 04 FF 21 19 95 ; )");
    EXPECT_TRUE(std::regex_match(r.line, kExact)) << "[" << r.line << "]";
}

// Exchanges both through ReaderInfo and through a raw send and read on a serial and a TCP link,
// without the switch file present.
TEST(linkFrameLog, WithoutTheSwitchNoFileIsWritten) {
    ScopedTempCwd dir;
    ScriptedPeer serial(Kind::Pty), tcp(Kind::Tcp);
    serial.setScript(answeringReader(0x00));
    tcp.setScript(answeringReader(0x00));
    ASSERT_TRUE(openSerial(serial, 180));
    unsigned char adr = 0xFF;
    int tcpHandle = 0;
    ASSERT_EQ(OpenNetPort(tcp.tcpPort(), kLoopback, &adr, &tcpHandle), 0);
    // Handle 180 is the serial link; the other is the TCP handle returned by OpenNetPort.
    for (int h : {180, tcpHandle}) {
        ReaderInfo o;
        EXPECT_EQ(o.get(h), 0);
        Bytes req = kInfoRequestAny;
        EXPECT_EQ(SendDataToPort(req.data(), 5, h), 0);
        unsigned char buf[RQ71_REPLY_CAPACITY];
        int count = 0;
        EXPECT_EQ(GetDataFromPort(buf, &count, h), 0);
    }
    // Checked while both links are still open, before either close could write anything.
    EXPECT_TRUE(dir.filesEndingWith(".log").empty());
    EXPECT_EQ(CloseSpecComPort(180), 0);
    EXPECT_EQ(CloseNetPort(tcpHandle), 0);
}

TEST(linkFrameLog, SerialLinkRecordsTheSendAndEachRead) {
    constexpr int kCom = 181;
    ScopedTempCwd dir;
    dir.touch(kSwitch);
    ScriptedPeer peer(Kind::Pty);
    peer.setScript(answeringReader(0x00));
    Minutes minutes;
    minutes.mark();
    ASSERT_TRUE(openSerial(peer, kCom));

    // The second piece goes out only once the first one's read is on record,
    // so the reply takes exactly two reads.
    const Bytes frame = infoReply(0x00);
    const Bytes first(frame.begin(), frame.begin() + 5), second(frame.begin() + 5, frame.end());
    // The script stays silent, so the only reply bytes are the two pieces the thread below sends
    // by hand.
    peer.setScript(silentReader());
    std::thread module([&] {
        // The second request is the one from ReaderInfo::get, after the open's probe. If it never
        // arrives, nothing is sent and the get fails.
        if (!peer.waitRequests(2, 5000)) return;
        peer.sendRaw(first);
        // Polls the log files until some 'R' record exists, proving the first piece's read was
        // logged before the rest goes out.
        eventually([&] {
            for (const std::string& f : dir.filesEndingWith(".log"))
                if (readFile(dir.path() + "/" + f).find(" R ; ") != std::string::npos) return true;
            return false;
        });
        peer.sendRaw(second);
    });
    ReaderInfo o;
    EXPECT_EQ(o.get(kCom), 0);
    module.join();
    // Marked after the exchange, in case the minute changed while it ran.
    minutes.mark();

    const std::vector<Record> records = readRecords(dir, minutes);
    ASSERT_EQ(records.size(), 3u) << "the probe before the switch was read is not logged";
    expectInfoRequestLine(records[0]);
    EXPECT_EQ(records[1].dir, 'R');
    EXPECT_EQ(records[1].bytes, first);
    EXPECT_EQ(records[2].dir, 'R');
    EXPECT_EQ(records[2].bytes, second);
    EXPECT_EQ(CloseSpecComPort(kCom), 0);
}

// On TCP the same split reply must appear as a single 'R' record holding the whole frame.
TEST(linkFrameLog, TcpLinkRecordsTheSendAndTheWholeReply) {
    ScopedTempCwd dir;
    dir.touch(kSwitch);
    ScriptedPeer peer(Kind::Tcp);
    peer.setScript(answeringReader(0x00));
    Minutes minutes;
    minutes.mark();
    unsigned char adr = 0xFF;
    int handle = 0;
    ASSERT_EQ(OpenNetPort(peer.tcpPort(), kLoopback, &adr, &handle), 0);

    const Bytes frame = infoReply(0x00);
    // The script returns the reply frame as two separate pieces.
    peer.setScript([frame](const Bytes&) {
        return Reply{{Bytes(frame.begin(), frame.begin() + 5), Bytes(frame.begin() + 5, frame.end())}, 100, 0};
    });
    ReaderInfo o;
    EXPECT_EQ(o.get(handle), 0);
    minutes.mark();

    const std::vector<Record> records = readRecords(dir, minutes);
    ASSERT_EQ(records.size(), 2u);
    expectInfoRequestLine(records[0]);
    EXPECT_EQ(records[1].dir, 'R');
    EXPECT_EQ(records[1].bytes, frame);
    EXPECT_EQ(CloseNetPort(handle), 0);
}

TEST(linkFrameLog, SwitchCountsOnlyAtOpen) {
    constexpr int kCom = 182;
    ScopedTempCwd dir;
    ScriptedPeer peer(Kind::Pty);
    peer.setScript(answeringReader(0x00));
    Minutes minutes;
    minutes.mark();
    // One logged command: a reader-information exchange, then the current minute is marked.
    auto command = [&] {
        ReaderInfo o;
        EXPECT_EQ(o.get(kCom), 0);
        minutes.mark();
    };

    ASSERT_TRUE(openSerial(peer, kCom));
    // The switch appears only after the open, so this link must still log nothing.
    dir.touch(kSwitch);
    command();
    EXPECT_TRUE(dir.filesEndingWith(".log").empty()) << "switch created after the open";

    ASSERT_EQ(CloseSpecComPort(kCom), 0);
    // This open reads the switch. Its own probe goes out before that, so only the command's
    // request is logged.
    ASSERT_TRUE(openSerial(peer, kCom));
    command();
    std::vector<Record> records = readRecords(dir, minutes);
    EXPECT_EQ(countDir(records, 'W'), 1u);
    // At least one read: a serial reply may be logged over several reads, whose bytes together
    // must be the reply frame.
    EXPECT_GE(countDir(records, 'R'), 1u);
    EXPECT_EQ(receivedBytes(records), infoReply(0x00));

    // Removing the switch changes nothing until the next open; the setting
    // survives the close, so that open's probe is still logged.
    dir.remove(kSwitch);
    command();
    // The switch is gone, but the link opened with it still logs; the second write is this
    // command's request.
    EXPECT_EQ(countDir(readRecords(dir, minutes), 'W'), 2u);
    ASSERT_EQ(CloseSpecComPort(kCom), 0);
    ASSERT_TRUE(openSerial(peer, kCom));
    // Marked before reading, since the probe of this open may fall in a new minute.
    minutes.mark();
    EXPECT_EQ(countDir(readRecords(dir, minutes), 'W'), 3u);
    command();
    EXPECT_EQ(countDir(readRecords(dir, minutes), 'W'), 3u) << "logging stayed on after an open without the switch";
    EXPECT_EQ(CloseSpecComPort(kCom), 0);
}

}  // namespace
