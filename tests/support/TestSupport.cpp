/*
 * Reads the source and build roots from environment variables; an unset variable gives an empty
 * string.
 */
#include "TestSupport.h"

#include <QProcessEnvironment>

namespace dovrek::test {

QString sourceDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("DOVREK_SOURCE_DIR"));
}

QString binaryDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("DOVREK_BINARY_DIR"));
}

} // namespace dovrek::test
