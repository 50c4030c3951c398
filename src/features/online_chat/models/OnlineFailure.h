#pragma once

#include <QString>

#include <exception>

namespace dovrek {

// What the friends manager shows for a failed backend call: the backend's own
// "message" when its answer was a JSON object with a string "message", else
// "Алдаа гарлаа". A malformed answer (not a refusal) gives "Алдаа гарлаа" too.
QString msg(const std::exception &failure);

} // namespace dovrek
