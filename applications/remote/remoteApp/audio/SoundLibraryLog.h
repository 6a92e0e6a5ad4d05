#pragma once

// alsa-lib and libjack print their diagnostics to standard error unless told otherwise: on a machine
// without a sound card or a JACK server that is two dozen lines at every start. These send them to
// Qt's log, where the application's message handler decides what reaches the terminal.
class SoundLibraryLog
{
public:
    // Takes over both libraries' messages, once per process; later calls do nothing. Call before
    // PortAudio initialises, which is when the libraries first speak. JACK is reached only where
    // its client library is installed, loaded at run time like the other optional libraries.
    static void install();

    // Whether libjack was found and its messages are taken over.
    static bool jackMessagesTaken();
};
