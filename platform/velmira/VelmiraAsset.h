#pragma once

#include "Velmira.h"

#include <QObject>

// The image-quality defaults of an asset: one stored value per item, the white and black levels
// at 0 and the gamma at 1 unless set. GUI thread.
class VelmiraIq : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double whiteLevel READ whiteLevel WRITE setWhiteLevel NOTIFY changed)
    Q_PROPERTY(double gamma READ gamma WRITE setGamma NOTIFY changed)
    Q_PROPERTY(double blackLevel READ blackLevel WRITE setBlackLevel NOTIFY changed)

public:
    using QObject::QObject;

    double whiteLevel() const { return defaults[Velmira::IQItemWHITELEVEL]; }
    double gamma() const { return defaults[Velmira::IQItemGAMMA]; }
    double blackLevel() const { return defaults[Velmira::IQItemBLACKLEVEL]; }
    void setWhiteLevel(double value) { store(Velmira::IQItemWHITELEVEL, value); }
    void setGamma(double value) { store(Velmira::IQItemGAMMA, value); }
    void setBlackLevel(double value) { store(Velmira::IQItemBLACKLEVEL, value); }

    // The stored default of the item; 0, with a warning, for a number that names no item.
    Q_INVOKABLE double defaultValue(int item) const;

signals:
    void changed();

private:
    void store(Velmira::IQItem item, double value);

    double defaults[3] = {0.0, 1.0, 0.0};
};

// An asset as the colour correction reads it: its image-quality defaults under iq.
class VelmiraAsset : public QObject
{
    Q_OBJECT
    Q_PROPERTY(VelmiraIq* iq READ iq CONSTANT)

public:
    using QObject::QObject;

    VelmiraIq* iq() { return &iqDefaults; }

private:
    VelmiraIq iqDefaults;
};
