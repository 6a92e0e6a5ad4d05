#pragma once

#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "Dimensions.h"
#include "ReadableFrame.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A calibration directory with one camera whose sensors 0 and 1 have the ids below, and a store
// over it. Each test writes the package it needs.
class StoreFixture : public testing::Test
{
protected:
    static constexpr uint32_t sensor0 = 0x0000A0A0;
    static constexpr uint32_t sensor1 = 0x0000B1B1;
    const QString device = QStringLiteral("PC00000123");

    // A package of the given format version whose sensors' meta.dat hold the chunks given.
    CalibrationPackage package(const QByteArray& meta0, const QByteArray& meta1 = "other = {}")
    {
        CalibrationPackage p;
        p.addSensorIds({{0, sensor0}, {1, sensor1}});
        p.addSensorMember(sensor0, "meta.dat", meta0);
        p.addSensorMember(sensor1, "meta.dat", meta1);
        return p;
    }

    void write(const CalibrationPackage& p, int version = 7, const QString& stamp = "00000001")
    {
        ASSERT_FALSE(p.writeInto(directory.path(), CalibrationPackage::fileName(version, device, stamp)).isEmpty());
    }

    CalibrationDatabase& store()
    {
        if (!database) {
            database = std::make_unique<CalibrationDatabase>(directory.path().toLocal8Bit().toStdString());
        }
        return *database;
    }

    Ticket ticket(int sensor = 0) const
    {
        Ticket t;
        t.deviceId = device.toStdString();
        t.sourceId = sensor;
        return t;
    }

    // A ticket whose frame metadata carries a device block with the scene colour temperature
    // and a block for the ticket's own camera.
    Ticket ticketWithMetadata(int32_t kelvin, int sensor = 0) const
    {
        Ticket t = ticket(sensor);
        auto section = std::make_shared<SdiMetadataTicketSection>();
        section->liftedDeviceBlock = QSharedPointer<SdiDeviceBlock>::create(SdiDeviceBlock::create());
        section->liftedDeviceBlock->setI32(28, kelvin);
        section->deviceBlock = section->liftedDeviceBlock.data();
        section->liftedCameraBlock = QSharedPointer<SdiCameraBlock>::create(SdiCameraBlock::create(sensor));
        section->cameraBlock = section->liftedCameraBlock.data();
        t.addSection(section);
        return t;
    }

    static std::vector<float> floats(const std::shared_ptr<ReadableFrame>& frame)
    {
        if (!frame) {
            return {};
        }
        std::vector<float> out(frame->byteSize() / sizeof(float));
        std::memcpy(out.data(), frame->hostData(), out.size() * sizeof(float));
        return out;
    }

    QTemporaryDir directory;
    std::unique_ptr<CalibrationDatabase> database;
};
