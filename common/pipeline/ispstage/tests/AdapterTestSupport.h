#pragma once

#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "IspAdapterContext.h"
#include "ItemFactory.h"
#include "SdiMetadata.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace IspStageTest {

// One frame's context for a per-algorithm adapter: a ticket, the camera and device blocks its
// metadata would carry (attached on request), a calibration store over a directory of the test's
// packages, and settings pools of a host-only library handle.
class AdapterFixture : public ::testing::Test
{
protected:
    static constexpr uint32_t sensorId = 0x0000A0A0;

    AdapterFixture()
        : handle(IxaIsp::createHandle(IxaIsp::createDefaultFactory()))
        , camera(SdiCameraBlock::create(0))
        , device(SdiDeviceBlock::create())
        , context(nullptr)
    {
        ticket.deviceId = "PC00000123";
        ticket.sourceId = 0;
        context.ticket = &ticket;
    }

    void attachMetadata()
    {
        context.cameraBlock = &camera;
        context.deviceBlock = &device;
    }

    // A store over the directory, with sensor 0's meta.dat holding chunk (none when empty).
    CalibrationDatabase& useCalibration(const QByteArray& chunk = QByteArray())
    {
        if (!chunk.isEmpty()) {
            CalibrationPackage package;
            package.addSensorIds({{0, sensorId}});
            package.addSensorMember(sensorId, "meta.dat", chunk);
            EXPECT_FALSE(package
                             .writeInto(directory.path(), CalibrationPackage::fileName(
                                                              7, QString::fromStdString(ticket.deviceId), "00000001"))
                             .isEmpty());
        }
        database = std::make_unique<CalibrationDatabase>(directory.path().toLocal8Bit().toStdString());
        context.calibrationDatabase = database.get();
        return *database;
    }

    std::shared_ptr<IxaIsp::SettingsPool> newPool() { return handle->createSettingsPool(); }

    static std::vector<float> floatsOf(const std::shared_ptr<IxaIsp::Image>& image)
    {
        if (!image) {
            return {};
        }
        auto host = image->getContext<IxaIsp::ImageContext_Cpu>();
        std::vector<float> values(image->getSize() / sizeof(float));
        std::memcpy(values.data(), host->getData(), values.size() * sizeof(float));
        return values;
    }
    static std::vector<float> imageFloats(IxaIsp::SettingsPool& pool, const std::string& key)
    {
        std::shared_ptr<IxaIsp::Image> image;
        return pool.tryGet(key, image) ? floatsOf(image) : std::vector<float>();
    }

    std::shared_ptr<IxaIsp::Handle> handle;
    Ticket ticket;
    SdiCameraBlock camera;
    SdiDeviceBlock device;
    IspAdapterContext context;
    QTemporaryDir directory;
    std::unique_ptr<CalibrationDatabase> database;
};

} // namespace IspStageTest
