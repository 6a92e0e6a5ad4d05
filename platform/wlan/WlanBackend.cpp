/*
 * Converts SSIDs between Qt byte arrays and the fixed 32-byte field; both directions cap the
 * length, so a 40-byte name loses its last 8 bytes.
 */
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

QByteArray Dot11Ssid::toBytes() const
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<int>(std::min<std::size_t>(length, MaxSsidLength)));
}

Backend::~Backend() = default;

} // namespace Wlan
