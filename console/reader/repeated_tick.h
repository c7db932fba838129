// What the repeated operations of the tag pages share.
#pragma once

#include "platform/conversion.h"

namespace rq71::console {

// Runs one tick of a repeated operation. A conversion error or a refusal
// ends the repetition as the operator's release of its button would, and
// only then shows its message: the fields are locked while it runs, so every
// later tick would raise the same box again.
template <typename Stop, typename Body>
void runRepeatedTick(QWidget* parent, Stop stop, Body body) {
    try {
        body();
    } catch (const platform::ConversionError& e) {
        stop();
        platform::showConversionError(parent, e);
    } catch (const platform::RefusedInput& e) {
        stop();
        platform::showRefusal(parent, e);
    }
}

}  // namespace rq71::console
