// The console speaks Chinese, Qt's own texts included (the line edits'
// context menu, standard dialogs).
#pragma once

class QCoreApplication;

namespace rq71::console::platform {

// Installs Qt's Chinese translation when it is there (Debian's
// qt6-translations-l10n); returns whether it was found.
bool useChineseQtTexts(QCoreApplication& app);

}  // namespace rq71::console::platform
