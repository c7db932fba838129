// The console's names for result codes and C1G2 tag error codes.
#pragma once

#include <QString>

namespace rq71::console {

// Empty for a code not in the table.
QString ReturnCodeText(unsigned char code);
QString TagErrorText(unsigned char code);

}  // namespace rq71::console
