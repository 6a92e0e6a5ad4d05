// A stand-in for the CUDA driver with two devices; CUDA_STUB_INIT_FAILS makes cuInit fail.
#include <cstring>

extern "C" {

int cuInit(unsigned int)
{
#ifdef CUDA_STUB_INIT_FAILS
    return 3;
#else
    return 0;
#endif
}

int cuDeviceGetCount(int* count)
{
    *count = 2;
    return 0;
}

int cuDeviceGetPCIBusId(char* busId, int length, int device)
{
    const char* ids[] = {"0000:81:00.0", "0000:0A:00.0"};
    if (device < 0 || device > 1 || length < 13) {
        return 101;
    }
    std::strncpy(busId, ids[device], static_cast<size_t>(length));
    return 0;
}
}
