/*
 * Loads Qt's Chinese qtbase translation from Qt's translations directory and installs it on the
 * application.
 */
#include "platform/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace rq71::console::platform {

bool useChineseQtTexts(QCoreApplication& app) {
    // Parented to the application, so the installed translator lives as long as the application
    // does; a translator that failed to load is deleted.
    auto* qt = new QTranslator(&app);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (!qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

}  // namespace rq71::console::platform
