// Component tests of the friends manager, with a scripted backend and a
// chat launcher that starts a recording script instead of this program.
#include "ScriptedOnlineBackend.h"
#include "features/online_chat/ChatLauncher.h"
#include "app/QmlModules.h"
#include "shared/providers/ProcessCell.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

DOVREK_IMPORT_STORE_QML_MODULES()

// Records the arguments of each start, one per line, in a file beside it.
class LaunchLog : public QObject {
    Q_OBJECT
public:
    explicit LaunchLog(QObject *parent)
        : QObject(parent) {
        m_script = m_dir.filePath(QStringLiteral("record.sh"));
        QFile file(m_script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                   "mv \"$0.args.tmp\" \"$0.args\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString script() const { return m_script; }
    // The arguments of the last start, "" until it has written them.
    Q_INVOKABLE QStringList lastArguments() const {
        QFile file(m_script + QStringLiteral(".args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        text.chop(1);
        return text.split(QLatin1Char('\n'));
    }
    Q_INVOKABLE void clear() { QFile::remove(m_script + QStringLiteral(".args")); }

private:
    QTemporaryDir m_dir;
    QString m_script;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        auto *backend = new ScriptedOnlineBackend(engine);
        dovrek::ProcessCell<dovrek::OnlineBackend>::override(backend);
        auto *log = new LaunchLog(engine);
        dovrek::ProcessCell<dovrek::ChatLauncher>::override(
            new dovrek::ChatLauncher(log->script(), engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Backend"), backend);
        engine->rootContext()->setContextProperty(QStringLiteral("Launches"), log);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(OnlineChatViews, Setup)
#include "main.moc"
