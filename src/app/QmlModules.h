#pragma once

#include <QtQml/qqmlextensionplugin.h>

// Registers the static QML modules of the main window with the executable
// that includes this header in one of its source files. The executable also
// links `dovrek_qml_plugins` (the same list, in src/CMakeLists.txt) and adds "qrc:/" to its
// engine's import paths.
#define DOVREK_IMPORT_STORE_QML_MODULES()                                                          \
    Q_IMPORT_QML_PLUGIN(Dovrek_ProvidersPlugin)                                                    \
    Q_IMPORT_QML_PLUGIN(Dovrek_ThemePlugin)                                                        \
    Q_IMPORT_QML_PLUGIN(Dovrek_WidgetsPlugin)                                                      \
    Q_IMPORT_QML_PLUGIN(Dovrek_HomePlugin)                                                          \
    Q_IMPORT_QML_PLUGIN(Dovrek_AppDetailPlugin)                                                     \
    Q_IMPORT_QML_PLUGIN(Dovrek_LibraryPlugin)                                                       \
    Q_IMPORT_QML_PLUGIN(Dovrek_UpdatePlugin)                                                        \
    Q_IMPORT_QML_PLUGIN(Dovrek_AuthPlugin)                                                          \
    Q_IMPORT_QML_PLUGIN(Dovrek_LanChatPlugin)                                                       \
    Q_IMPORT_QML_PLUGIN(Dovrek_ContactsPlugin)                                                      \
    Q_IMPORT_QML_PLUGIN(Dovrek_ShellPlugin)                                                         \
    Q_IMPORT_QML_PLUGIN(Dovrek_PurchasePlugin)                                                      \
    Q_IMPORT_QML_PLUGIN(Dovrek_ProfilePlugin)                                                       \
    Q_IMPORT_QML_PLUGIN(Dovrek_OnlineChatPlugin)
