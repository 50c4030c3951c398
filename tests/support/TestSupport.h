#pragma once

#include <QString>

namespace dovrek::test {

// Root of the source tree and of the build tree, as ctest passes them.
QString sourceDir();
QString binaryDir();

} // namespace dovrek::test
