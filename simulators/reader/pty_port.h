// The reader's serial port, as a pseudo-terminal. The host opens the slave
// path; the simulator reads and writes the master.
#pragma once

#include <string>

#include <termios.h>

namespace rq71::sim {

class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort() { close(); }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Creates the pair, sets the slave raw 8N1 at 57600. Throws std::system_error.
    void open();
    void close();

    bool isOpen() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // The line settings the host last put on the slave (Linux reports the
    // slave's termios through the master).
    bool lineSettings(termios& out) const;
    // The bit rate among them, in bit/s (termios's speed field cannot hold
    // every rate, 56000 for one); 0 when closed.
    int bitRate() const;
    // Puts the slave at this rate, as a freshly powered line would be.
    bool setBitRate(int rate);

private:
    int master_ = -1;
    // Held open so the master never sees a hang-up while the host has the
    // slave closed.
    int slaveKeeper_ = -1;
    std::string slavePath_;
};

}  // namespace rq71::sim
