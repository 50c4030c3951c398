#pragma once

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <functional>

namespace dovrek {

// Holder of one process-wide object of type T (a state cell that lives for
// the whole process). The object is created on its first read, by the
// factory the reader names unless the process installed its own; a test can
// install its own instance first.
template <typename T> class ProcessCell {
public:
    template <typename Factory> static T *read(Factory &&factory) {
        Slot &s = slot();
        if (!s.instance)
            s.instance = s.factory ? s.factory() : factory();
        return s.instance;
    }

    // The object when one exists, without creating it.
    static T *peek() { return slot().instance; }

    // Installs `instance` in place of the one the factory would make (tests).
    static void override(T *instance) { slot().instance = instance; }

    // Makes the object with `factory` at the first read, in place of the
    // reader's factory: for an owner that creates its objects on first use.
    static void overrideFactory(std::function<T *()> factory) {
        slot().factory = std::move(factory);
    }

private:
    struct Slot {
        QPointer<T> instance;
        std::function<T *()> factory;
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
