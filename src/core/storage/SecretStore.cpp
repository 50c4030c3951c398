#include "SecretStore.h"

namespace dovrek {

SecretStore::~SecretStore() = default;

} // namespace dovrek
