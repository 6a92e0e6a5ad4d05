#pragma once

#include <QObject>

// A headset renderer's meta-object; no class derives from it and nothing makes one.
class HMDRenderer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
