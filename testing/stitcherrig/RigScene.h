#pragma once

#include <QVector3D>
#include <array>
#include <limits>
#include <vector>

// The synthetic rig's world, in metres in the rig frame (x right, y down, z towards yaw 0; the
// rig's centre at the origin): a sphere of radius R around the centre (infinitely far by
// default) carrying band-limited grey noise and a few coloured markers, and optionally one
// axis-aligned near box with its own tinted noise in front of it. Rays are traced from any
// point, so cameras, eyes and the centre see the box with their own parallax and the box
// hides what lies behind it. Rays start inside the sphere (cameras, eyes and the centre are);
// the box's edges are positive. Immutable once made; safe to read from many threads.
class RigScene
{
public:
    struct Marker
    {
        float yaw; // degrees, of the marker's centre seen from the rig's centre
        float pitch;
        float radius; // degrees
        float colour[3];
    };
    struct NearBox
    {
        QVector3D centre; // metres, rig frame
        QVector3D size;   // edge lengths along x, y and z, metres
        float colour[3];  // tint of its noise (R, G, B)
    };
    // The first thing a ray meets: a point at finite distance, or only a direction when it
    // reaches the sphere at infinity.
    struct Hit
    {
        bool atInfinity = false;
        bool onBox = false;
        double point[3] = {0, 0, 0}; // the point, or the unit direction at infinity
        double distance = 0.0;       // along the unit ray; infinite at infinity
    };

    // focal: the cameras' focal length in pixels, which sets the noise's wavelength (12 to 40
    // pixels at the centre of a camera image).
    // painted: the markers on the sphere, the default list unless given.
    RigScene(float focal, double sphereRadius, const NearBox* box, std::vector<Marker> painted = RigScene::markers());

    static const std::vector<Marker>& markers();
    const std::vector<Marker>& sceneMarkers() const { return marks; }
    double sphereRadius() const { return radius; }
    bool hasNearBox() const { return boxed; }
    const NearBox& nearBox() const { return box; }

    Hit trace(const double* origin, const double* direction) const;
    // Colour (R, G, B) of what a ray from origin along direction (any length) meets.
    void colour(const double* origin, const double* direction, float* rgb) const;
    void colour(const Hit& hit, float* rgb) const;
    // Whether a ray from origin reaches the hit unblocked by the box (a point at infinity along
    // its direction). Gives the unit direction from origin towards it.
    bool reaches(const double* origin, const Hit& hit, double* direction) const;

private:
    // Distance along the unit ray to the box, infinite when it misses.
    double boxDistance(const double* origin, const double* unit) const;
    float noise(const double* at) const;

    // A marker's centre as a unit direction, and the cosine of its radius.
    struct MarkerDisc
    {
        float direction[3];
        float cosRadius;
    };
    static constexpr int waveCount = 40;
    // The noise's plane waves, a field per array so that a pixel's waves are summed in one
    // vectorised pass: wave vector, phase and amplitude.
    struct Waves
    {
        std::array<float, waveCount> kx, ky, kz, phase, amplitude;
    };

    double radius;
    bool boxed = false;
    NearBox box{};
    double boxScale = 1.0;
    std::vector<Marker> marks;
    std::vector<MarkerDisc> discs;
    Waves waves{};
};
