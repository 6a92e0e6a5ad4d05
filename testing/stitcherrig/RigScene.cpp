#include "RigScene.h"

#include "WaveSine.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace {

constexpr float perDegree = 0.017453292f;
constexpr double infinite = std::numeric_limits<double>::infinity();

} // namespace

RigScene::RigScene(float focal, double sphereRadius, const NearBox* nearBox, std::vector<Marker> painted)
    : radius(sphereRadius)
    , marks(std::move(painted))
{
    if (nearBox != nullptr) {
        boxed = true;
        box = *nearBox;
        // The box's noise has about the sphere's angular wavelength where it stands.
        boxScale = std::max(1e-3, static_cast<double>(box.centre.length()));
    }
    // Plane waves over the directions, of 12 to 40 pixels' wavelength at the lens's focal length.
    std::mt19937 random(2048);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < waveCount; ++i) {
        const float z = 2.0f * unit(random) - 1.0f;
        const float a = 6.2831853f * unit(random);
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const float k = 6.2831853f * focal / (12.0f + 28.0f * unit(random));
        waves.kx[i] = k * r * std::cos(a);
        waves.ky[i] = k * r * std::sin(a);
        waves.kz[i] = k * z;
        waves.phase[i] = 6.2831853f * unit(random);
        waves.amplitude[i] = 0.03f * (0.5f + unit(random));
    }
    // Worked out once here rather than for every ray.
    for (const Marker& m : marks) {
        const float p = m.pitch * perDegree;
        const float y = m.yaw * perDegree;
        discs.push_back(
            {{std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)}, std::cos(m.radius * perDegree)});
    }
}

const std::vector<RigScene::Marker>& RigScene::markers()
{
    static const std::vector<Marker> list = {{0.0f, 0.0f, 3.0f, {1.0f, 0.1f, 0.1f}},
                                             {60.0f, 10.0f, 3.0f, {0.1f, 1.0f, 0.1f}},
                                             {-60.0f, -10.0f, 3.0f, {0.1f, 0.1f, 1.0f}},
                                             {0.0f, 45.0f, 3.0f, {1.0f, 1.0f, 0.1f}}};
    return list;
}

double RigScene::boxDistance(const double* origin, const double* unit) const
{
    if (!boxed) {
        return infinite;
    }
    const double centre[3] = {box.centre.x(), box.centre.y(), box.centre.z()};
    const double half[3] = {0.5 * box.size.x(), 0.5 * box.size.y(), 0.5 * box.size.z()};
    // Slabs: the ray is inside the box between the largest entry and the smallest exit.
    double enter = -infinite;
    double leave = infinite;
    for (int i = 0; i < 3; ++i) {
        const double low = centre[i] - half[i] - origin[i];
        const double high = centre[i] + half[i] - origin[i];
        if (unit[i] == 0.0) {
            if (low > 0.0 || high < 0.0) {
                return infinite;
            }
            continue;
        }
        const double a = low / unit[i];
        const double b = high / unit[i];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    if (leave < enter || leave <= 0.0) {
        return infinite;
    }
    // From inside the box a ray meets its wall on the way out.
    return enter > 0.0 ? enter : leave;
}

RigScene::Hit RigScene::trace(const double* origin, const double* direction) const
{
    const double length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    Hit hit;
    if (!(length > 0.0)) {
        // No direction: nothing is met; the colour is the noise's mean.
        hit.atInfinity = true;
        hit.distance = infinite;
        return hit;
    }
    const double unit[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    double sphere = infinite;
    if (std::isfinite(radius)) {
        const double b = origin[0] * unit[0] + origin[1] * unit[1] + origin[2] * unit[2];
        const double c = origin[0] * origin[0] + origin[1] * origin[1] + origin[2] * origin[2] - radius * radius;
        sphere = -b + std::sqrt(std::max(0.0, b * b - c));
    }
    const double near = boxDistance(origin, unit);
    hit.onBox = near < sphere;
    hit.distance = std::min(near, sphere);
    hit.atInfinity = !std::isfinite(hit.distance);
    for (int i = 0; i < 3; ++i) {
        hit.point[i] = hit.atInfinity ? unit[i] : origin[i] + hit.distance * unit[i];
    }
    return hit;
}

float RigScene::noise(const double* at) const
{
    const float u[3] = {static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2])};
    float terms[waveCount];
    for (int i = 0; i < waveCount; ++i) {
        terms[i] = waves.amplitude[i] *
                   waveSine(waves.kx[i] * u[0] + waves.ky[i] * u[1] + waves.kz[i] * u[2] + waves.phase[i]);
    }
    // Summed in the waves' order, apart from the vectorised pass above.
    float grey = 0.5f;
    for (const float term : terms) {
        grey += term;
    }
    return grey;
}

void RigScene::colour(const Hit& hit, float* rgb) const
{
    if (hit.onBox) {
        const double at[3] = {hit.point[0] / boxScale, hit.point[1] / boxScale, hit.point[2] / boxScale};
        // Half the sphere's contrast around a bright level, so that the tint stays clear.
        const float level = 0.75f + 0.5f * (noise(at) - 0.5f);
        for (int i = 0; i < 3; ++i) {
            rgb[i] = box.colour[i] * level;
        }
        return;
    }
    // The point on the sphere, seen as a direction from the rig's centre.
    double u[3] = {hit.point[0], hit.point[1], hit.point[2]};
    if (!hit.atInfinity) {
        for (double& c : u) {
            c /= radius;
        }
    }
    const float grey = noise(u);
    rgb[0] = rgb[1] = rgb[2] = grey;
    for (size_t k = 0; k < marks.size(); ++k) {
        const float* d = discs[k].direction;
        const float c =
            d[0] * static_cast<float>(u[0]) + d[1] * static_cast<float>(u[1]) + d[2] * static_cast<float>(u[2]);
        if (c > discs[k].cosRadius) {
            for (int i = 0; i < 3; ++i) {
                rgb[i] = 0.5f * grey + 0.5f * marks[k].colour[i];
            }
        }
    }
}

void RigScene::colour(const double* origin, const double* direction, float* rgb) const
{
    colour(trace(origin, direction), rgb);
}

bool RigScene::reaches(const double* origin, const Hit& hit, double* direction) const
{
    if (hit.atInfinity) {
        for (int i = 0; i < 3; ++i) {
            direction[i] = hit.point[i];
        }
        return !std::isfinite(boxDistance(origin, direction));
    }
    const double d[3] = {hit.point[0] - origin[0], hit.point[1] - origin[1], hit.point[2] - origin[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        direction[i] = d[i] / length;
    }
    // Blocked when the box comes first; a point on the box itself is reached within rounding.
    return !(boxDistance(origin, direction) < length - 1e-6 * std::max(1.0, length));
}
