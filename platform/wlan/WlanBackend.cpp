#include "WlanBackend.h"

#include <algorithm>

namespace Wlan {

Dot11Ssid Dot11Ssid::fromBytes(const QByteArray& name)
{
    Dot11Ssid ssid;
    ssid.length = static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), MaxSsidLength));
    std::copy_n(name.constData(), ssid.length, ssid.bytes.begin());
    return ssid;
}

Backend::~Backend() = default;

} // namespace Wlan
