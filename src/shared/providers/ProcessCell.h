#pragma once

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace dovrek {

// Holder of one process-wide object of type T: the one way this program owns
// its process-wide state. Each object has one access function named after
// its cell (`apiClientProvider()`, `authProvider()`, ...) that reads it
// here; the object is made by that function's factory on the first read,
// never before, and lives until the application object goes (its parent).
// A test can install its own instance before the first read.
template <typename T> class ProcessCell {
public:
    template <typename Factory> static T *read(Factory &&factory) {
        QPointer<T> &instance = slot();
        if (!instance)
            instance = factory();
        return instance;
    }

    // Installs `instance` in place of the one the factory would make (tests).
    static void override(T *instance) { slot() = instance; }

private:
    static QPointer<T> &slot() {
        static QPointer<T> instance;
        return instance;
    }
};

// Hands a process-wide object to a QML engine without giving it away.
template <typename T> T *exposeToQml(T *object) {
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace dovrek
