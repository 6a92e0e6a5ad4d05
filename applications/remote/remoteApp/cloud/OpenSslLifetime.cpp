#include "OpenSslLifetime.h"

#include <openssl/crypto.h>

void OpenSslLifetime::keepUntilProcessExit()
{
    // Only the first initialisation decides whether the exit handler is registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
