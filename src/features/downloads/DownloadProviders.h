#pragma once

namespace dovrek {

class DownloadManager;
class DownloadNotifier;
class DownloadSpeedLimit;

// The process-wide download cells, each made on its first read (see
// ProcessCell): the manager on the process's HTTP client and database, and
// the notifier that holds the progress of every install under way.
DownloadManager *downloadManagerProvider();
DownloadNotifier *downloadNotifierProvider();
// The user's bandwidth limit over the manager's, kept in the settings file.
DownloadSpeedLimit *downloadSpeedLimitProvider();

} // namespace dovrek
