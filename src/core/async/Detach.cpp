/*
 * Writes the failure of a detached task to the log. The handler in runDetached() calls
 * logDetachedFailure(), which throws the current exception again to find out its type and catches
 * it at once.
 */
#include "Detach.h"

#include "core/config/Error.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace dovrek::detail {

namespace {
Q_LOGGING_CATEGORY(lcAsync, "dovrek.async")

QByteArray typeName(const std::type_info &type) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? QByteArray(readable.get()) : QByteArray(type.name());
}
} // namespace

void logDetachedFailure(const QByteArray &what) noexcept {
    try {
        // Needs an exception being handled; without one, this ends the program.
        throw;
    } catch (const Error &error) {
        qCWarning(lcAsync).noquote() << what << "failed:" << error.kindName() << error.message();
    } catch (const std::exception &error) {
        qCWarning(lcAsync).noquote()
            << what << "failed:" << typeName(typeid(error)) << error.what();
    } catch (...) {
        qCWarning(lcAsync).noquote() << what << "failed with an unknown exception";
    }
}

} // namespace dovrek::detail
