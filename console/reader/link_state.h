// The console's link to the reader: which link is current, the serial ports
// open with their rates, the reader address every command passes, and the
// last results. The main window owns it and lends it to the pages; a page
// learns of a change through its signals.
#pragma once

#include <QObject>

#include <vector>

namespace rq71::console {

class LinkState : public QObject {
    Q_OBJECT
public:
    enum class Kind { Serial, Network };

    // A serial port of the open-port list and the rate code it was opened at.
    struct OpenPort {
        int port = 0;
        unsigned char baudCode = 5;
    };

    using QObject::QObject;

    // Every reader command passes CurrentPortHandle and, except the
    // active-mode read, a pointer to ComAdr; the open calls write both.
    int CurrentPortHandle = 0;
    unsigned char ComAdr = 0;
    // CurrentPortHandle right after the last open call; -1 when it failed
    // or no link is left.
    int OpenedHandle = -1;
    // True while a serial or network link is open: the command buttons follow it.
    bool LinkOpen = false;
    // Rate code of the current serial link.
    unsigned char BaudCode = 5;
    int LastReturnCode = 0;
    // Tag error code of the last EPC C1G2 command; -1 for none.
    int LastErrorCode = -1;

    // The open-port list, in the order the ports were opened (the panel's
    // list shows it entry for entry).
    const std::vector<OpenPort>& openPorts() const { return openPorts_; }
    const OpenPort& openPort(int index) const { return openPorts_.at(static_cast<std::size_t>(index)); }
    void addOpenPort(int port, unsigned char baudCode) { openPorts_.push_back({port, baudCode}); }
    void removeOpenPort(int index) { openPorts_.erase(openPorts_.begin() + index); }
    void clearOpenPorts() { openPorts_.clear(); }
    void setPortRate(int index, unsigned char baudCode) {
        openPorts_.at(static_cast<std::size_t>(index)).baudCode = baudCode;
    }

    // A link was opened: LinkOpen becomes true.
    void opened(Kind kind);
    // A link was closed and none is left to command: LinkOpen becomes false.
    void closed(Kind kind);
    // The reader information was read, whatever the result.
    void informationRead() { emit readerInformationRead(); }

signals:
    void linkOpened(rq71::console::LinkState::Kind kind);
    void linkClosed(rq71::console::LinkState::Kind kind);
    void readerInformationRead();

private:
    std::vector<OpenPort> openPorts_;
};

}  // namespace rq71::console
