// A stand-in for ADL: adapter 0 (bus 3) is listed twice, once per output, both connected;
// adapter 2 sits on bus 0x81 with a display; adapter 3 has none; the display query fails for
// adapter 4. Adapter 2 has Crossfire on unless ADL_STUB_CROSSFIRE_OFF is set.
// ADL_STUB_CREATE_FAILS makes ADL_Main_Control_Create fail.
#include "AdlLibrary.h"

#include <cstring>

namespace {

AdlLibrary::Malloc allocate = nullptr;
int destroyCalls = 0;

struct StubAdapter
{
    int index;
    int bus;
    bool connected;
};
const StubAdapter adapters[] = {{0, 3, true}, {1, 3, true}, {2, 0x81, true}, {3, 5, false}, {4, 6, true}};
constexpr int kAdapterCount = 5;

} // namespace

extern "C" {

int adlStubDestroyCalls()
{
    return destroyCalls;
}

int ADL_Main_Control_Create(AdlLibrary::Malloc callback, int)
{
#ifdef ADL_STUB_CREATE_FAILS
    (void)callback;
    return -1;
#else
    allocate = callback;
    return 0;
#endif
}

int ADL_Main_Control_Destroy()
{
    ++destroyCalls;
    return 0;
}

int ADL_Adapter_NumberOfAdapters_Get(int* count)
{
    *count = kAdapterCount;
    return 0;
}

int ADL_Adapter_AdapterInfo_Get(AdlLibrary::AdapterInfo* info, int size)
{
    if (size < static_cast<int>(kAdapterCount * sizeof(AdlLibrary::AdapterInfo))) {
        return -1;
    }
    for (int i = 0; i < kAdapterCount; ++i) {
        std::memset(&info[i], 0, sizeof(info[i]));
        info[i].size = sizeof(AdlLibrary::AdapterInfo);
        // Both entries of the adapter on bus 3 share its PCI address; the logical index differs.
        info[i].adapterIndex = adapters[i].index;
        info[i].busNumber = adapters[i].bus;
    }
    return 0;
}

int ADL_Adapter_Active_Get(int index, int* status)
{
    *status = index == 2 ? 1 : 0;
    return 0;
}

int ADL_Display_DisplayInfo_Get(int index, int* count, AdlLibrary::DisplayInfo** info, int)
{
    if (index == 4) {
        return -1;
    }
    *count = 2;
    *info = static_cast<AdlLibrary::DisplayInfo*>(allocate(2 * sizeof(AdlLibrary::DisplayInfo)));
    std::memset(*info, 0, 2 * sizeof(AdlLibrary::DisplayInfo));
    (*info)[1].displayInfoValue = adapters[index].connected ? AdlLibrary::kDisplayConnected : 0x2;
    return 0;
}

int ADL_Adapter_Crossfire_Caps(int, int* preferred, int* count, AdlLibrary::CrossfireComb** combinations)
{
    *preferred = 0;
    *count = 1;
    *combinations = static_cast<AdlLibrary::CrossfireComb*>(allocate(sizeof(AdlLibrary::CrossfireComb)));
    std::memset(*combinations, 0, sizeof(AdlLibrary::CrossfireComb));
    return 0;
}

int ADL_Adapter_Crossfire_Get(int index, AdlLibrary::CrossfireComb*, AdlLibrary::CrossfireInfo* info)
{
#ifdef ADL_STUB_CROSSFIRE_OFF
    (void)index;
    info->state = 0;
#else
    info->state = index == 2 ? 1 : 0;
#endif
    return 0;
}
}
