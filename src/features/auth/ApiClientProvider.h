#pragma once

namespace dovrek {

class ApiClient;

// The process-wide HTTP client, made on its first read rather than before
// the first frame (making it reads the trusted certificates). Whoever asks
// first, the client it makes reports tokens that cannot be renewed to the
// sign-in state (authProvider()), which then signs the user out.
ApiClient *apiClientProvider();

} // namespace dovrek
