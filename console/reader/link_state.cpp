/*
 * Sets LinkOpen before emitting, so pages reacting to the signal already see the new state.
 */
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

}  // namespace rq71::console
