#pragma once

namespace dovrek {

class ApiClient;
class SecureStorage;

// The process-wide secure settings store and HTTP client, created on first
// read and kept until the process ends. Tests install their own through
// ProcessCell<T>::override.
SecureStorage *secureStorageProvider();
ApiClient *apiClientProvider();

} // namespace dovrek
