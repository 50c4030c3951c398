#pragma once

#include <QStringView>

namespace dovrek::DeviceNames {

// True when Windows takes `name` for a device rather than a file: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (superscript digits too),
// whatever the case, the extension and the spaces before it ("nul.txt",
// "CON .exe" and "COM1 " are all devices).
bool isReserved(QStringView name);

} // namespace dovrek::DeviceNames
