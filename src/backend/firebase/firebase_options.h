#pragma once

#include <QString>

namespace velnora {

// The hosted backend project's options. apiKey is treated as a secret: it is
// never logged and never put into an error text.
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
};

}  // namespace velnora
