#include "reader/link_state.h"

namespace rq71::console {

void LinkState::opened(Kind kind) {
    LinkOpen = true;
    emit linkOpened(kind);
}

void LinkState::closed(Kind kind) {
    LinkOpen = false;
    emit linkClosed(kind);
}

void LinkState::informationRead(unsigned char address) {
    shownAddress_ = address;
    emit readerInformationRead();
}

}  // namespace rq71::console
