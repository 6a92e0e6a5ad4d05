#pragma once

// OpenSSL frees its global and per-thread state from an exit handler of its own. A thread that
// ends after that handler has run (Qt's host-lookup threads, a network thread still winding down
// while the process exits) frees its per-thread state once more and takes the process down.
// Called first thing in main, before anything touches OpenSSL, this keeps the library's state
// until the process is gone; the system reclaims it then.
class OpenSslLifetime
{
public:
    static void keepUntilProcessExit();
};
