#pragma once

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <functional>

namespace dovrek {

// Holder of one process-wide object of type T (a state cell that lives for
// the whole process). The object is created on its first read, by the
// factory the reader names; a test can install its own instance first.
template <typename T> class ProcessCell {
public:
    template <typename Factory> static T *read(Factory &&factory) {
        Slot &s = slot();
        if (!s.instance)
            s.instance = factory();
        return s.instance;
    }

    // The object when one exists, without creating it.
    static T *peek() { return slot().instance; }

    // Installs `instance` in place of the one the factory would make (tests).
    static void override(T *instance) { slot().instance = instance; }

private:
    struct Slot {
        QPointer<T> instance;
    };
    static Slot &slot() {
        static Slot s;
        return s;
    }
};

// Hands a process-wide object to a QML engine without giving it away.
template <typename T> T *exposeToQml(T *object) {
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace dovrek
