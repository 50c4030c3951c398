#pragma once

#include <httplib.h>

namespace dovrek::devserver {

class Store;

// Licences, QPay invoices (QR image, pay link, check), card payment intents
// and the emulated card-payment service (/card/v1/...) with its
// authentication page.
class PaymentRoutes {
public:
    static void install(httplib::Server &server, Store &store);
};

} // namespace dovrek::devserver
