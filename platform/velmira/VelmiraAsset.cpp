/*
 * Keeps the three tone values in an array indexed by the enumeration and makes the types known to
 * QML.
 */
#include "VelmiraAsset.h"

#include "VelmiraLogging.h"

#include <QDebug>
#include <QtQml>

double VelmiraIq::defaultValue(int item) const
{
    // The enumeration's values are the array's indexes, so this range check also guards the access
    // below.
    if (item < Velmira::IQItemWHITELEVEL || item > Velmira::IQItemBLACKLEVEL) {
        qCWarning(lcVelmira) << "Velmira: no image-quality item" << item;
        return 0.0;
    }
    return defaults[item];
}

void VelmiraIq::store(Velmira::IQItem item, double value)
{
    // An unchanged value emits nothing, so bindings do not re-evaluate needlessly.
    if (defaults[item] == value)
        return;
    defaults[item] = value;
    emit changed();
}

void registerVelmiraTypes()
{
    qmlRegisterUncreatableType<Velmira>("Velmira", 1, 0, "Velmira", QStringLiteral("Velmira holds enumerations only"));
    qmlRegisterType<VelmiraAsset>("Velmira", 1, 0, "VelmiraAsset");
    qmlRegisterAnonymousType<VelmiraIq>("Velmira", 1);
}
