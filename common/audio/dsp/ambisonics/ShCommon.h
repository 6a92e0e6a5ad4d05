#pragma once

#include <vector>

// Shared by the first-order spherical-harmonic objects: channel count of an order, SN3D panning gains
// and the linear cross-fade tables of one block.

// (order + 1)^2 for order 0 or 1, 0 for any other order.
int sh_channel_count(int order);
// W = g and, with 4 channels, Y = g cos(el) sin(az), Z = g sin(el), X = g cos(el) cos(az); radians.
void sh_sn3d_gains(float g, float azimuth, float elevation, int channels, float* gains);
// fadeIn[k] = (k + 1) / blockSize, fadeOut[k] = 1 - fadeIn[k].
void sh_fade_tables(int blockSize, std::vector<float>& fadeIn, std::vector<float>& fadeOut);
