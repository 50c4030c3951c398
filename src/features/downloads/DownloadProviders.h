#pragma once

namespace dovrek {

class DownloadManager;
class DownloadNotifier;

// The process-wide download cells, each made on its first read (see
// ProcessCell): the manager on the process's HTTP client and database, and
// the notifier that holds the progress of every install under way.
DownloadManager *downloadManagerProvider();
DownloadNotifier *downloadNotifierProvider();

} // namespace dovrek
