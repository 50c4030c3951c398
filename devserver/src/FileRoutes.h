#pragma once

#include <QtGlobal>
#include <httplib.h>

namespace dovrek::devserver {

class Store;

// Files: generated images, installers, the client's installer, chat uploads
// (receiving and serving). Everything is streamed from or to disk.
class FileRoutes {
public:
    static constexpr qint64 kUploadLimit = 52'428'800; // 50 MiB of file content

    static void install(httplib::Server &server, Store &store);
};

} // namespace dovrek::devserver
