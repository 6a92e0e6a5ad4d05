/*
 * Opens the first candidate that loads and looks up eight entry points in it. When none loads, the
 * pointers keep their null defaults, which the has...Entries() checks report.
 */
#include "AdlLibrary.h"

AdlLibrary::AdlLibrary(const std::vector<std::string>& candidates)
{
    if (!module.open(candidates)) {
        return;
    }
    // A missing name leaves just its own pointer null, so a library without the Crossfire
    // functions can still pass hasDisplayEntries().
    mainControlCreate = module.resolve<MainControlCreate>("ADL_Main_Control_Create");
    mainControlDestroy = module.resolve<MainControlDestroy>("ADL_Main_Control_Destroy");
    numberOfAdaptersGet = module.resolve<NumberOfAdaptersGet>("ADL_Adapter_NumberOfAdapters_Get");
    adapterInfoGet = module.resolve<AdapterInfoGet>("ADL_Adapter_AdapterInfo_Get");
    adapterActiveGet = module.resolve<AdapterActiveGet>("ADL_Adapter_Active_Get");
    displayInfoGet = module.resolve<DisplayInfoGet>("ADL_Display_DisplayInfo_Get");
    crossfireGet = module.resolve<CrossfireGet>("ADL_Adapter_Crossfire_Get");
    crossfireCaps = module.resolve<CrossfireCaps>("ADL_Adapter_Crossfire_Caps");
}
