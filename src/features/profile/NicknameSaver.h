#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace dovrek {

// Saving the nickname from the profile page. An empty (or all-blank) text is
// not saved. While saving, `saving` is true; it ends either way: `saved`
// after success, `failed` with the failure's text otherwise, so the page
// never spins for ever.
class NicknameSaver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    using Setter = std::function<QCoro::Task<>(QString)>;

    // Saves through authProvider().
    explicit NicknameSaver(QObject *parent = nullptr);
    NicknameSaver(Setter setter, QObject *parent = nullptr);

    bool saving() const { return m_saving; }

    // False when there is nothing to save (blank text, or a save under way).
    Q_INVOKABLE bool save(const QString &text);

signals:
    void savingChanged();
    void saved();
    void failed(const QString &message);

private:
    QCoro::Task<> run(QString nickname);

    Setter m_setter;
    bool m_saving = false;
};

} // namespace dovrek
