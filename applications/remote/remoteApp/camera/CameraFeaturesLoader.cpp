/*
 * Builds the JSON description of what a camera supports from its type and protocol version, and
 * turns raw camera numbers into values for display. The exposure path runs from sensor timing to a
 * whole number, then to the closest entry of the same exposure list that the JSON carries. Nothing
 * is cached: each exposure lookup builds the document again.
 */
#include "CameraFeaturesLoader.h"

#include "CameraProtocol.h"

#include <QJsonArray>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <limits>

CameraFeaturesLoader::CameraFeaturesLoader(QObject* parent)
    : QObject(parent)
{
}

QJsonObject CameraFeaturesLoader::loadFeatures(int cameraType, int protocolVersion)
{
    const bool mk0 = cameraType == 1;
    QJsonObject features;
    features.insert(QStringLiteral("battery"), !mk0);
    features.insert(QStringLiteral("mediaModule"), !mk0);
    features.insert(QStringLiteral("fpsValues"), QJsonArray{30});
    features.insert(QStringLiteral("rateControl"), protocolVersion >= CameraProtocol::kRateControlVersion);
    features.insert(QStringLiteral("autoExposure"), protocolVersion >= CameraProtocol::kExposureSettingsVersion);
    features.insert(QStringLiteral("timelapse"), protocolVersion >= CameraProtocol::kTimelapseVersion);
    features.insert(QStringLiteral("bracketing"), protocolVersion >= CameraProtocol::kBracketingCaptureVersion);

    // Keep these ascending: nearestSupportedExposure settles ties by list order.
    QJsonArray exposureTimes;
    for (int t : {30,   40,   50,   60,   80,   100,  120,  180,  200,  240,   320,   400,   500,   640,   800,  1000,
                  1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12500, 15000, 20000, 25000, 32500})
        exposureTimes.append(t);
    features.insert(QStringLiteral("supportedExposureTimes"), exposureTimes);

    QJsonArray compensation;
    for (int v = -6; v <= 6; ++v)
        compensation.append(v);
    features.insert(QStringLiteral("supportedCompensationValues"), compensation);

    // The three arrays are parallel, so index 5 gives D50, 5003 and 5000; change them together.
    QJsonObject illuminance;
    illuminance.insert(QStringLiteral("labels"),
                       QJsonArray{"HalogenA", "F12", "HalogenT", "F11", "F2", "D50", "D55", "D65", "D75"});
    illuminance.insert(QStringLiteral("values"), QJsonArray{2856, 3000, 3200, 4000, 4230, 5003, 5503, 6504, 7504});
    illuminance.insert(QStringLiteral("valuesUI"), QJsonArray{2800, 3000, 3200, 4000, 4200, 5000, 5600, 6500, 7500});
    features.insert(QStringLiteral("supportedIlluminance"), illuminance);

    QJsonObject document;
    document.insert(QStringLiteral("mk0"), mk0);
    document.insert(QStringLiteral("features"), features);
    return document;
}

int CameraFeaturesLoader::nearestSupportedExposure(int cameraType, int value)
{
    // The version affects only the feature flags, not the exposure list, so -1 serves here.
    const QVariantList times = loadFeatures(cameraType, -1)
                                   .toVariantMap()
                                   .value(QStringLiteral("features"))
                                   .toMap()
                                   .value(QStringLiteral("supportedExposureTimes"))
                                   .toList();
    // Distances are 64-bit because subtracting a far-off value could overflow an int.
    qint64 bestDistance = std::numeric_limits<int>::max();
    int result = std::numeric_limits<int>::max();
    for (const QVariant& entry : times) {
        const int time = entry.toInt();
        const qint64 distance = std::llabs(qint64(time) - value);
        // On a tie the later, larger entry wins: 35 is 5 away from both 30 and 40 and gives 40.
        if (distance <= bestDistance) {
            bestDistance = distance;
            result = time;
        }
    }
    return result;
}

int CameraFeaturesLoader::exposureFromSensorTiming(uint a, uint b, int cameraType)
{
    // Only the low byte of a counts, as a fraction added to b. With a = 0 and b = 256, d is about
    // 1000.73, the quotient truncates to 999 and the result is 1000.
    const double d = (double(a & 0xFF) * 0.43 + double(b)) * 3.9090909086999996;
    // Converting a double beyond int's range is undefined, hence the cap before the cast; a capped
    // value ends up as 32500.
    const double quotient = 1000000.0 / d;
    // An infinite quotient (both inputs zero) stands for the shortest exposure there is.
    const int t = quotient >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                      : int(std::trunc(quotient));
    return nearestSupportedExposure(cameraType, t);
}

QString CameraFeaturesLoader::formatSerial(int cameraType, uint serialNumber)
{
    // Only type 0 with serial 0 gives an empty string; type 1 with serial 0 gives PC00000000.
    if (cameraType == 0 && serialNumber == 0)
        return {};
    const QString typeCode = cameraType == 2 ? QStringLiteral("01") : QStringLiteral("00");
    // Zero-pads to at least six digits, so type 2 with serial 42 gives PC01000042; longer numbers
    // are not cut.
    return QStringLiteral("PC") + typeCode + QStringLiteral("%1").arg(serialNumber, 6, 10, QLatin1Char('0'));
}
