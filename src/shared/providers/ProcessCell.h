#pragma once

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <type_traits>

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

// Hands a process-wide object to a QML engine without giving it away: what
// the static create() of a QML singleton returns. Qt 6.4 makes a singleton
// type that can be built without arguments itself and never calls create(),
// which would give QML a second instance: such a type is refused here.
template <typename T> T *exposeToQml(T *object) {
    static_assert(!std::is_default_constructible_v<T>,
                  "A QML singleton from a cell needs a constructor that takes arguments");
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace dovrek
