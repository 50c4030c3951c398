#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace dovrek {

// What the friends manager shows for a failed backend call: the backend's own
// "message" when its answer was a JSON object with a string "message", else
// "Алдаа гарлаа". A malformed answer (not a refusal) gives "Алдаа гарлаа" too.
QString msg(const std::exception &failure);

// The backend's own "message" of a refusal, when it sent one.
std::optional<QString> backendMessage(const std::exception &failure);

} // namespace dovrek
