/*
 * Turns a set of loudspeaker directions into triangles on the unit sphere and solves the gains of
 * a direction within them. triangulate_speakers collects triples that span enough volume, removes
 * the longer of two crossing connections, then keeps each intact triangle that inverts and holds
 * no other loudspeaker. The inverse stored with a triangle is what triplet_gains multiplies by a
 * direction, both during that last check and later in enclosing_triplet. The small vector helpers
 * work in double and map degenerate input to zero, which the callers rely on. Nothing is kept
 * between calls.
 */
#include "Triangulation.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec
{
    double x, y, z;
};

Vec vec(const SpeakerRecord& s)
{
    return {s.x, s.y, s.z};
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

// A zero vector stays zero instead of being divided by its length. The cross product of parallel
// vectors ends up here, so volume and crosses get a zero normal rather than NaN.
Vec unit(const Vec& a)
{
    const double l = length(a);
    if (l <= 0.0) {
        return {0.0, 0.0, 0.0};
    }
    return {a.x / l, a.y / l, a.z / l};
}

Vec negate(const Vec& a)
{
    return {-a.x, -a.y, -a.z};
}

// Angle between two directions in radians, 0 when either has no length. The clamp matters because
// rounding can push the cosine of nearly parallel vectors just past 1, where acos returns NaN.
double angle(const Vec& a, const Vec& b)
{
    const double la = length(a), lb = length(b);
    if (la <= 0.0 || lb <= 0.0) {
        return 0.0;
    }
    return std::fabs(std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0)));
}

// Height of c above the plane through a and b, divided by the summed angles of the three sides, so
// that long flat triangles score low. Three perpendicular unit vectors give 1 / (3 x 1.5708),
// about 0.212; three vectors in one plane give 0.
double volume(const Vec& a, const Vec& b, const Vec& c)
{
    const double sides = angle(a, b) + angle(a, c) + angle(b, c);
    if (!(sides > 0.00001)) {
        return 0.0;
    }
    return std::fabs(dot(unit(cross(a, b)), c)) / sides;
}

// Tells whether the arcs i-j and k-l cross. The planes of the two arcs meet along c and its
// opposite, and a crossing exists when one of these lies on both arcs, that is when its angles to
// the two ends add up to the arc itself. With i and j at azimuth -45 and 45 on the horizon and k
// and l at azimuth 0, elevation -45 and 45, the point straight ahead gives 45 + 45 = 90 degrees on
// both.
bool crosses(const Vec& i, const Vec& j, const Vec& k, const Vec& l)
{
    const Vec a = unit(cross(i, j));
    const Vec b = unit(cross(k, l));
    const Vec c = unit(cross(b, a));
    const Vec nc = negate(c);
    const double eps = 0.01;
    // A meeting point within 0.01 radians of an end counts as touching, not crossing. Arcs in one
    // plane leave c zero, for which angle returns 0, so they also stop here.
    for (const Vec* end : {&i, &j, &k, &l}) {
        if (angle(*end, c) < eps || angle(*end, nc) < eps) {
            return false;
        }
    }
    const double ij = angle(i, j), kl = angle(k, l);
    for (const Vec& candidate : {c, nc}) {
        if (std::fabs(ij - (angle(i, candidate) + angle(j, candidate))) <= eps &&
            std::fabs(kl - (angle(k, candidate) + angle(l, candidate))) <= eps) {
            return true;
        }
    }
    return false;
}

// Inverts by cofactors over the determinant. On false the output is left untouched.
bool invert(const Vec& r0, const Vec& r1, const Vec& r2, double inverse[3][3])
{
    const double m[3][3] = {{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Only an exactly singular or non-finite matrix is refused here; nearly flat triples are kept
    // out earlier by the volume threshold.
    if (det == 0.0 || !std::isfinite(det)) {
        return false;
    }
    // Inverse of M, transposed, so that row r of the result dotted with p is the gain of speaker r
    // (g = p . M^-1, that is g_r = sum_c p_c (M^-1)[c][r]).
    double inv[3][3];
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            inverse[r][c] = inv[c][r];
        }
    }
    return true;
}

} // namespace

// Azimuth 0 points along x and azimuth 90 along y, so (90, 0) gives about (0, 1, 0). The degrees
// are kept beside the vector because the hemisphere test reads the elevation.
SpeakerRecord speaker_record(float azimuthDeg, float elevationDeg)
{
    const float a = azimuthDeg * 0.017453289f;
    const float e = elevationDeg * 0.017453289f;
    SpeakerRecord s;
    s.x = std::cos(static_cast<double>(e)) * std::cos(static_cast<double>(a));
    s.y = std::cos(static_cast<double>(e)) * std::sin(static_cast<double>(a));
    s.z = std::sin(static_cast<double>(e));
    s.azimuth = azimuthDeg;
    s.elevation = elevationDeg;
    return s;
}

// The loudspeaker's own direction gives 1 for itself and 0 for the other two. A negative gain
// means that p lies beyond the side opposite that loudspeaker.
void triplet_gains(const SpeakerTriplet& t, const double p[3], double gains[3])
{
    for (int r = 0; r < 3; ++r) {
        gains[r] = t.inverse[r][0] * p[0] + t.inverse[r][1] * p[1] + t.inverse[r][2] * p[2];
    }
}

// The list must not be empty, and the returned reference points into it. If no triangle encloses
// p, the one with the least negative smallest gain wins and its negative gains are passed on, so a
// caller that needs non-negative gains must limit them.
const SpeakerTriplet& enclosing_triplet(const std::vector<SpeakerTriplet>& triplets, const double p[3], double gains[3])
{
    double best = -1000000.0;
    double bestGains[3] = {0, 0, 0};
    const SpeakerTriplet* bestTriplet = &triplets.front();
    for (const SpeakerTriplet& t : triplets) {
        double g[3];
        triplet_gains(t, p, g);
        const double smallest = std::min({g[0], g[1], g[2]});
        // The strict comparison keeps the earliest triplet when several tie, as happens for a
        // direction on a shared side.
        if (smallest > best) {
            best = smallest;
            bestTriplet = &t;
            std::copy(g, g + 3, bestGains);
        }
    }
    const double norm =
        std::sqrt(bestGains[0] * bestGains[0] + bestGains[1] * bestGains[1] + bestGains[2] * bestGains[2]);
    // Gains of 0.5, 0.5 and 0 have norm 0.7071 and become 0.7071, 0.7071 and 0.
    for (int r = 0; r < 3; ++r) {
        gains[r] = norm > 0.0 ? bestGains[r] / norm : 0.0;
    }
    return *bestTriplet;
}

std::vector<SpeakerTriplet> triangulate_speakers(const std::vector<SpeakerRecord>& speakers, bool separateHemispheres)
{
    const int n = static_cast<int>(speakers.size());
    std::vector<Vec> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<size_t>(i)] = vec(speakers[static_cast<size_t>(i)]);
    }
    // Both tables are n x n and symmetric, so every write sets the two mirrored cells.
    auto at = [n](int a, int b) { return static_cast<size_t>(a) * static_cast<size_t>(n) + static_cast<size_t>(b); };
    std::vector<char> connected(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    std::vector<double> distance(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    struct Candidate
    {
        int i, j, k;
    };
    std::vector<Candidate> triplets;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            for (int k = j + 1; k < n; ++k) {
                const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j), c = static_cast<size_t>(k);
                // Written as a negated comparison so that a NaN volume is rejected too.
                if (!(volume(v[a], v[b], v[c]) > 0.01)) {
                    continue;
                }
                if (separateHemispheres) {
                    const float ei = speakers[a].elevation, ej = speakers[b].elevation, ek = speakers[c].elevation;
                    // Only strictly opposite signs give a negative product, so loudspeakers at
                    // elevation 0 may join triangles on either side.
                    if (ei * ej < 0.0f || ei * ek < 0.0f || ej * ek < 0.0f) {
                        continue;
                    }
                }
                connected[at(i, j)] = connected[at(j, i)] = 1;
                connected[at(i, k)] = connected[at(k, i)] = 1;
                connected[at(j, k)] = connected[at(k, j)] = 1;
                triplets.push_back({i, j, k});
            }
        }
    }
    if (triplets.empty()) {
        return {};
    }

    struct Pair
    {
        int i, j;
        double angle;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (connected[at(i, j)]) {
                const double d = angle(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
                distance[at(i, j)] = distance[at(j, i)] = d;
                // An equal angle goes before the ones already listed.
                auto pos = std::lower_bound(pairs.begin(), pairs.end(), d,
                                            [](const Pair& p, double value) { return p.angle < value; });
                pairs.insert(pos, {i, j, d});
            }
        }
    }
    // The list runs from the shortest arc to the longest, so of two crossing arcs the shorter
    // survives: a 70-degree diagonal is handled first and cuts a 90-degree one. An arc already cut
    // is skipped and can no longer cut others.
    for (const Pair& p : pairs) {
        if (!connected[at(p.i, p.j)]) {
            continue;
        }
        for (int k = 0; k < n; ++k) {
            for (int l = k + 1; l < n; ++l) {
                if (!connected[at(k, l)] || k == p.i || k == p.j || l == p.i || l == p.j) {
                    continue;
                }
                if (crosses(v[static_cast<size_t>(p.i)], v[static_cast<size_t>(p.j)], v[static_cast<size_t>(k)],
                            v[static_cast<size_t>(l)])) {
                    connected[at(k, l)] = connected[at(l, k)] = 0;
                }
            }
        }
    }

    std::vector<SpeakerTriplet> result;
    for (const Candidate& t : triplets) {
        // One cut side is enough to drop the triple.
        if (!connected[at(t.i, t.j)] || !connected[at(t.i, t.k)] || !connected[at(t.j, t.k)]) {
            continue;
        }
        SpeakerTriplet triplet{{t.i, t.j, t.k}, {}};
        if (!invert(v[static_cast<size_t>(t.i)], v[static_cast<size_t>(t.j)], v[static_cast<size_t>(t.k)],
                    triplet.inverse)) {
            continue;
        }
        bool enclosesOther = false;
        for (int s = 0; s < n && !enclosesOther; ++s) {
            if (s == t.i || s == t.j || s == t.k) {
                continue;
            }
            const Vec& q = v[static_cast<size_t>(s)];
            const double p[3] = {q.x, q.y, q.z};
            double g[3];
            triplet_gains(triplet, p, g);
            // Gains that are all non-negative place loudspeaker s inside the triangle, and the
            // small tolerance includes one on a side. Halfway between two corners 60 degrees apart
            // the gains are about 0.577, 0.577 and 0, so that triangle goes.
            enclosesOther = g[0] >= -0.001 && g[1] >= -0.001 && g[2] >= -0.001;
        }
        if (!enclosesOther) {
            result.push_back(triplet);
        }
    }
    return result;
}
