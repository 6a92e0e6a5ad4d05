#pragma once

#include <vector>

// One loudspeaker while a layout is triangulated: unit vector and angles in degrees.
struct SpeakerRecord
{
    double x, y, z;
    float azimuth, elevation;
};

// Three loudspeaker indices in ascending order and the inverse of the matrix whose rows are their
// unit vectors: row r times a direction gives the gain of loudspeaker r.
struct SpeakerTriplet
{
    int index[3];
    double inverse[3][3];
};

// A direction's unit vector (cos el cos az, cos el sin az, sin el), angles in degrees.
SpeakerRecord speaker_record(float azimuthDeg, float elevationDeg);

// The VBAP triplet search over any number of loudspeakers (its connection tables are sized to the
// records given, virtual loudspeakers included). With separateHemispheres set no triplet combines a
// loudspeaker above the horizontal plane with one below it. Returns the surviving triplets, each with
// its inverse matrix; empty when none is found.
std::vector<SpeakerTriplet> triangulate_speakers(const std::vector<SpeakerRecord>& speakers, bool separateHemispheres);

// The three gains of direction p with respect to a triplet.
void triplet_gains(const SpeakerTriplet& triplet, const double p[3], double gains[3]);

// The triplet that encloses direction p: of all triplets (at least one) the one whose smallest gain is
// largest. Its gains come back scaled to unit energy, all 0 when they are all 0.
const SpeakerTriplet& enclosing_triplet(const std::vector<SpeakerTriplet>& triplets, const double p[3],
                                        double gains[3]);
