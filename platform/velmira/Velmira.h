#pragma once

#include <QObject>

// The image-quality items of the "Velmira" QML module: the tone values whose defaults a colour
// correction shows as its reference marks. An enumeration only; QML reads Velmira.IQItemGAMMA and
// so on.
class Velmira : public QObject
{
    Q_OBJECT

public:
    enum IQItem
    {
        IQItemWHITELEVEL = 0,
        IQItemGAMMA = 1,
        IQItemBLACKLEVEL = 2,
    };
    Q_ENUM(IQItem)

    using QObject::QObject;
};

// Registers the module "Velmira" 1.0: the enumeration type Velmira and the asset type VelmiraAsset,
// for a host that publishes an asset to its colour correction.
void registerVelmiraTypes();
