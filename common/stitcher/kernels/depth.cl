/* Depth: triangulation of pair flows, the plane sweep, the depth encodings, fusion and filtering
 * of camera depths, and the two-layer panorama with its occlusion cache.
 *
 * A depth image is RGBA float with the depth in metres in channel 0 (repeated in 1 and 2) and
 * 1 in alpha where it is known; 0 in every channel marks "no depth". Depth is the distance from
 * the camera whose view the image is, along the pixel's ray.
 *
 * Frames: the views of a slice (rotatedFisheyeImage with the camera's angles plus the slice's)
 * all share one orientation, the panorama frame turned by the slice's yaw, whichever camera
 * they come from. The rotations are those of the poses, so a camera's centre in the panorama
 * frame is its inverse pose's translation. The data store keeps that centre with y and z
 * negated, and the layout turns those by the slice's yaw, which comes to (x, -y, -z) of B's
 * centre minus A's in the common view frame; the host hands flowToDepth (x, y, -z) of that, so
 * the kernel negates y to have the baseline in the view frame. */

/* Depth images: channel 0 valid where alpha is set and the value is a positive number. */
inline int ixaDepthValid(float4 v)
{
    return v.w > 0.0f && v.x > 0.0f && !isnan(v.x);
}

inline float4 ixaDepthValue(float d)
{
    return (float4)(d, d, d, 1.0f);
}

/* The lens of a view: the camera's lens, its image circle filling a square of side S. */
inline LensDescriptor ixaViewLens(LensDescriptor lens, float side)
{
    LensDescriptor view = lens;
    view.circleOffsetX = 0.0f;
    view.circleOffsetY = 0.0f;
    view.circleScaleX = 1.0f;
    view.circleScaleY = 1.0f;
    view.imageWidth = side;
    return view;
}

/* Camera -> panorama rotation of camera i (the inverse pose's rotation block, rows). */
inline float3 ixaCameraToWorld(__global const float* inversePoses, int i, float3 v)
{
    __global const float* m = inversePoses + 16 * i;
    return (float3)(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                    m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

/* Panorama -> camera rotation of camera i (the pose's rotation block). */
inline float3 ixaWorldToCamera(__global const float* poses, int i, float3 w)
{
    __global const float* m = poses + 16 * i;
    return (float3)(m[0] * w.x + m[1] * w.y + m[2] * w.z, m[4] * w.x + m[5] * w.y + m[6] * w.z,
                    m[8] * w.x + m[9] * w.y + m[10] * w.z);
}

/* Centre of camera i in the panorama frame, metres. */
inline float3 ixaCameraCentre(__global const float* inversePoses, int i)
{
    __global const float* m = inversePoses + 16 * i;
    return (float3)(m[3], m[7], m[11]);
}

inline float ixaColourDistance(float4 a, float4 b)
{
    return (fabs(a.x - b.x) + fabs(a.y - b.y) + fabs(a.z - b.z)) * (1.0f / 3.0f);
}

/* Depth from a pair flow by ray triangulation. Pixel g of the flow (the view of A at flow
 * resolution W over the S x S view square) is unprojected through A's lens to the ray dA; its
 * match g + factor * flow(g) in B's view to dB. The match must lie inside the flow and come
 * back to g through the reverse flow within tolerance pixels (1 for 0; no check below 0). The
 * point nearest both rays, tA dA = baseline + tB dB (least squares), gives the depth tA. Rays
 * that do not meet in front of both cameras (parallel, or diverging with flow noise) are as far
 * as can be told: maxDepth; every depth is limited to maxDepth. Cameras whose view axes
 * (directionA, directionB, where given) face more than 90 degrees apart share no view: no depth. */
__kernel void flowToDepth(__read_only image2d_t flow, __read_only image2d_t reverseFlow, LensDescriptor lensA,
                          LensDescriptor lensB, float factor, float maxDepth, int tolerance, float4 baseline,
                          float4 directionA, float4 directionB, __write_only image2d_t depth)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(depth);
    const int h = get_image_height(depth);
    if (!ixaInside(g, w, h)) {
        return;
    }
    float4 out = (float4)(0.0f);
    const float sideA = lensA.circleScaleX * lensA.imageWidth;
    const float sideB = lensB.circleScaleX * lensB.imageWidth;
    const float facing = dot(directionA.xyz, directionB.xyz);
    const int apart = length(directionA.xyz) > 0.0f && length(directionB.xyz) > 0.0f && facing < 0.0f;
    const float2 f = factor * read_imagef(flow, ixaNearest, g).xy;
    const float2 q = (float2)(g.x, g.y) + f;
    float dA[3];
    float dB[3];
    int ok = !apart && sideA > 0.0f && sideB > 0.0f && !isnan(f.x) && !isnan(f.y) && q.x >= 0.0f && q.y >= 0.0f &&
             q.x <= (float)(w - 1) && q.y <= (float)(h - 1);
    if (ok && tolerance >= 0) {
        const float2 r = factor * read_imagef(reverseFlow, ixaLinear, q + 0.5f).xy;
        const float limit = tolerance > 0 ? (float)tolerance : 1.0f;
        ok = length(f + r) <= limit;
    }
    if (ok) {
        const float2 atA = ((float2)(g.x, g.y) + 0.5f) * (sideA / (float)w) - 0.5f;
        const float2 atB = (q + 0.5f) * (sideB / (float)w) - 0.5f;
        ok = lensUnprojectAbout(&lensA, 0.5f * sideA, 0.5f * sideA, atA.x, atA.y, dA) != 0 &&
             lensUnprojectAbout(&lensB, 0.5f * sideB, 0.5f * sideB, atB.x, atB.y, dB) != 0;
    }
    if (ok) {
        const float3 a = (float3)(dA[0], dA[1], dA[2]);
        const float3 b = (float3)(dB[0], dB[1], dB[2]);
        const float3 t = (float3)(baseline.x, -baseline.y, baseline.z);
        const float c = dot(a, b);
        const float along = dot(a, t);
        const float alongB = dot(b, t);
        const float denominator = 1.0f - c * c;
        float d = maxDepth;
        if (denominator > 1e-12f) {
            const float tA = (along - alongB * c) / denominator;
            const float tB = (along * c - alongB) / denominator;
            if (tA > 0.0f && tB > 0.0f) {
                d = fmin(tA, maxDepth);
            }
        }
        out = ixaDepthValue(d);
    }
    write_imagef(depth, g, out);
}

/* A slice's depth map (the flow view of camera c) back into layer of c's fisheye image, inside
 * the image circle's bounding square window = (x, y, width and height as int bits). Each camera
 * pixel is unprojected through the lens, turned into the view by the inverse of the inverse
 * rotation (that of rotatedFisheyeImage) and projected into the view square; the depth map is
 * read there with bilinear weights over its known pixels only, so that holes do not bleed into
 * depths. Depth is a distance from the same centre in both, so values carry over unchanged. */
__kernel void reverseRotatedFisheyeImageArray(__read_only image2d_t depthMap, __write_only image2d_array_t layers,
                                              LensDescriptor lens, float4 window, int layer,
                                              RotationQuaternion inverseRotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int windowWidth = as_int(window.z);
    const int windowHeight = as_int(window.w);
    const int2 p = g + (int2)((int)floor(window.x), (int)floor(window.y));
    if (g.x >= windowWidth || g.y >= windowHeight ||
        !ixaInside(p, get_image_width(layers), get_image_height(layers)) || layer < 0 ||
        layer >= (int)get_image_array_size(layers)) {
        return;
    }
    const float side = lens.circleScaleX * lens.imageWidth;
    const float cx = (lens.circleOffsetX + 0.5f * lens.circleScaleX) * lens.imageWidth;
    const float cy = (lens.circleOffsetY + 0.5f * lens.circleScaleY) * lens.imageWidth;
    float4 out = (float4)(0.0f);
    float v[3];
    if (side > 0.0f && lensUnprojectAbout(&lens, cx, cy, (float)p.x, (float)p.y, v) != 0) {
        float d[3];
        rotateByInverse(inverseRotation, v[0], v[1], v[2], d);
        const LensDescriptor view = ixaViewLens(lens, side);
        float qx = 0.0f;
        float qy = 0.0f;
        if (lensProject(&view, d[0], d[1], d[2], &qx, &qy) != 0) {
            const int mw = get_image_width(depthMap);
            const int mh = get_image_height(depthMap);
            const float2 m = ((float2)(qx, qy) + 0.5f) * ((float)mw / side) - 0.5f;
            const int2 base = (int2)((int)floor(m.x), (int)floor(m.y));
            const float2 fraction = m - (float2)(base.x, base.y);
            float sum = 0.0f;
            float weight = 0.0f;
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    const int2 at = base + (int2)(i, j);
                    if (!ixaInside(at, mw, mh)) {
                        continue;
                    }
                    const float4 s = read_imagef(depthMap, ixaNearest, at);
                    const float k = (i != 0 ? fraction.x : 1.0f - fraction.x) * (j != 0 ? fraction.y : 1.0f - fraction.y);
                    if (ixaDepthValid(s) && k > 0.0f) {
                        sum += k * s.x;
                        weight += k;
                    }
                }
            }
            if (weight > 0.0f) {
                out = ixaDepthValue(sum / weight);
            }
        }
    }
    write_imagef(layers, (int4)(p.x, p.y, layer, 0), out);
}

/* Plane-sweep cost at one depth: camera's pixel g (of the scaled images in the array) is put at
 * depth metres along its ray, and the point is looked up in every other camera that sees it;
 * the cost is the mean absolute colour difference to those views, 1e9 where none sees it. */
__kernel void depthCorrelation(__read_only image2d_array_t images, int camera, __global const LensDescriptor* lenses,
                               __global const float* inversePoses, __global const float* poses, int count,
                               float depth, __write_only image2d_t correlation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(correlation);
    const int h = get_image_height(correlation);
    if (!ixaInside(g, w, h) || camera < 0 || camera >= count) {
        return;
    }
    const LensDescriptor own = lenses[camera];
    const float toScaled = (float)get_image_width(images) / own.imageWidth;
    const float2 at = ((float2)(g.x, g.y) + 0.5f) / toScaled - 0.5f;
    const float cx = (own.circleOffsetX + 0.5f * own.circleScaleX) * own.imageWidth;
    const float cy = (own.circleOffsetY + 0.5f * own.circleScaleY) * own.imageWidth;
    float cost = 1e9f;
    float v[3];
    if (lensUnprojectAbout(&own, cx, cy, at.x, at.y, v) != 0) {
        const float4 colour = read_imagef(images, ixaNearest, (int4)(g.x, g.y, camera, 0));
        const float3 point =
            ixaCameraCentre(inversePoses, camera) + depth * ixaCameraToWorld(inversePoses, camera, (float3)(v[0], v[1], v[2]));
        float sum = 0.0f;
        int seen = 0;
        for (int j = 0; j < count; ++j) {
            if (j == camera) {
                continue;
            }
            const float3 inJ = ixaWorldToCamera(poses, j, point - ixaCameraCentre(inversePoses, j));
            const LensDescriptor lens = lenses[j];
            float px = 0.0f;
            float py = 0.0f;
            if (lensProject(&lens, inJ.x, inJ.y, inJ.z, &px, &py) == 0) {
                continue;
            }
            const float2 s = ((float2)(px, py) + 0.5f) * ((float)get_image_width(images) / lens.imageWidth);
            if (s.x < 0.0f || s.y < 0.0f || s.x > (float)w || s.y > (float)h) {
                continue;
            }
            sum += ixaColourDistance(colour, read_imagef(images, ixaLinear, (float4)(s.x, s.y, (float)j, 0.0f)));
            ++seen;
        }
        if (seen > 0) {
            cost = sum / (float)seen;
        }
    }
    write_imagef(correlation, g, (float4)(cost, 0.0f, 0.0f, 1.0f));
}

/* The sweep's winner so far, best = (depth, cost; cost below 0 for none): the cost of this
 * depth aggregated over a 5 x 5 window with weights exp(-colour difference / 0.1) in the
 * camera's own image (so that windows do not straddle edges), kept when lower. */
__kernel void depthCorrelationFilter(__read_only image2d_array_t images, int camera, __read_only image2d_t best,
                                     __read_only image2d_t correlation, float depth, __write_only image2d_t bestOut)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(bestOut);
    const int h = get_image_height(bestOut);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float4 centre = read_imagef(images, ixaNearest, (int4)(g.x, g.y, camera, 0));
    float sum = 0.0f;
    float weight = 0.0f;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int2 at = g + (int2)(dx, dy);
            if (!ixaInside(at, w, h)) {
                continue;
            }
            const float c = read_imagef(correlation, ixaNearest, at).x;
            if (!(c < 1e8f)) {
                continue;
            }
            const float k = exp(-ixaColourDistance(centre, read_imagef(images, ixaNearest, (int4)(at.x, at.y, camera, 0))) / 0.1f);
            sum += k * c;
            weight += k;
        }
    }
    float4 previous = read_imagef(best, ixaNearest, g);
    if (weight > 0.0f) {
        const float cost = sum / weight;
        if (previous.y < 0.0f || cost < previous.y) {
            previous = (float4)(depth, cost, 0.0f, 1.0f);
        }
    }
    write_imagef(bestOut, g, previous);
}

/* Depth to its logarithmic code, 0 at 0.5 m and 1 at 200 m (the sweep's range): ln(d / 0.5) /
 * ln(400). Unknown depths stay 0 with alpha 0. */
__kernel void linearToLog(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 v = read_imagef(source, ixaNearest, g);
    float4 out = (float4)(0.0f);
    if (ixaDepthValid(v)) {
        out = ixaDepthValue(log(v.x / 0.5f) / log(400.0f));
    }
    write_imagef(destination, g, out);
}

/* The inverse of linearToLog: d = 0.5 * 400^code where alpha is set, else no depth. */
__kernel void logToLinear(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 v = read_imagef(source, ixaNearest, g);
    write_imagef(destination, g, v.w > 0.0f && !isnan(v.x) ? ixaDepthValue(0.5f * pow(400.0f, v.x)) : (float4)(0.0f));
}

/* A camera's depth layers fused into one: the harmonic mean of the known layers (a mean of
 * disparities, which is what the pairs measure; a far layer does not drag a near one away). */
__kernel void fuseDepths(__read_only image2d_array_t layers, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const int count = (int)get_image_array_size(layers);
    float inverse = 0.0f;
    int known = 0;
    for (int i = 0; i < count; ++i) {
        const float4 v = read_imagef(layers, ixaNearest, (int4)(g.x, g.y, i, 0));
        if (ixaDepthValid(v)) {
            inverse += 1.0f / v.x;
            ++known;
        }
    }
    write_imagef(destination, g, known > 0 ? ixaDepthValue((float)known / inverse) : (float4)(0.0f));
}

/* Joint bilateral filter of a depth image guided by the camera's colour image: the known
 * depths of the (2 radius + 1)^2 window weighted by a spatial Gaussian (sigma radius / 2 + 0.5)
 * and exp(-colour difference / 0.1) to the centre's guide colour. A hole with known neighbours
 * of its colour is filled; one without stays unknown. */
__kernel void spatialFilterDepths(__read_only image2d_t depth, __read_only image2d_t guide,
                                  __write_only image2d_t destination, int radius)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float2 toGuide = (float2)((float)get_image_width(guide) / (float)w, (float)get_image_height(guide) / (float)h);
    const float4 centre = read_imagef(guide, ixaLinear, ((float2)(g.x, g.y) + 0.5f) * toGuide);
    const float sigma = 0.5f * (float)max(radius, 0) + 0.5f;
    float sum = 0.0f;
    float weight = 0.0f;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int2 at = g + (int2)(dx, dy);
            if (!ixaInside(at, w, h)) {
                continue;
            }
            const float4 d = read_imagef(depth, ixaNearest, at);
            if (!ixaDepthValid(d)) {
                continue;
            }
            const float4 c = read_imagef(guide, ixaLinear, ((float2)(at.x, at.y) + 0.5f) * toGuide);
            const float k = exp(-(float)(dx * dx + dy * dy) / (2.0f * sigma * sigma)) * exp(-ixaColourDistance(centre, c) / 0.1f);
            sum += k * d.x;
            weight += k;
        }
    }
    write_imagef(destination, g, weight > 1e-20f ? ixaDepthValue(sum / weight) : (float4)(0.0f));
}

/* The occlusion cache of one camera keeps what was seen behind what is in front now. For pixel
 * g of the camera's current depth, the previous frame's colour and depth there are written
 * into the cache when that surface is now covered (the current depth is more than 5 % nearer)
 * or when it stood still (the flows between the frames, at flowScale of the image's size,
 * move it less than a pixel) and is not nearer than the current surface. Elsewhere the cache
 * keeps what it held, so a background stays cached while something stands in front of it. */
__kernel void updateOcclusionCache(__read_only image2d_t currentDepth, int camera,
                                   __read_only image2d_array_t previousColours, __read_only image2d_array_t previousDepths,
                                   __read_only image2d_t forwardFlow, __read_only image2d_t backwardFlow,
                                   float flowScale, __write_only image2d_array_t colourCache,
                                   __write_only image2d_array_t depthCache)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(currentDepth);
    const int h = get_image_height(currentDepth);
    if (!ixaInside(g, w, h) || camera < 0 || camera >= (int)get_image_array_size(depthCache)) {
        return;
    }
    const int4 at = (int4)(g.x, g.y, camera, 0);
    const float4 previous = read_imagef(previousDepths, ixaNearest, at);
    if (!ixaDepthValid(previous)) {
        return;
    }
    const float4 current = read_imagef(currentDepth, ixaNearest, g);
    const float2 f = ((float2)(g.x, g.y) + 0.5f) * (float2)(
                         (float)get_image_width(forwardFlow) / (float)w, (float)get_image_height(forwardFlow) / (float)h);
    const float scale = flowScale > 0.0f ? flowScale : 1.0f;
    const float moved = fmax(length(read_imagef(forwardFlow, ixaLinear, f).xy),
                             length(read_imagef(backwardFlow, ixaLinear, f).xy)) / scale;
    const int known = ixaDepthValid(current);
    const int covered = known && current.x < previous.x / 1.05f;
    const int still = moved < 1.0f && (!known || previous.x >= 0.95f * current.x);
    if (covered || still) {
        write_imagef(colourCache, at, read_imagef(previousColours, ixaNearest, at));
        write_imagef(depthCache, at, previous);
    }
}

/* A two-layer (layered depth) panorama: for each output pixel's direction, the camera that sees
 * it nearest its axis gives layer 0, its current colour and depth, looked up again after one
 * parallax step from the rig's centre to the camera's centre at that depth. Layer 1 is what
 * that camera's occlusion cache holds behind it (a cached depth over 5 % farther), else layer
 * 0 again. Pixels no camera sees are 0. */
__kernel void renderTwoLayerPanorama(__read_only image2d_array_t colours, __read_only image2d_array_t depths,
                                     __read_only image2d_array_t colourCache, __read_only image2d_array_t depthCache,
                                     __global const LensDescriptor* lenses, __global const float* inversePoses,
                                     __global const float* poses, int count, __write_only image2d_t colour0,
                                     __write_only image2d_t depth0, __write_only image2d_t colour1,
                                     __write_only image2d_t depth1)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(colour0);
    const int h = get_image_height(colour0);
    if (!ixaInside(g, w, h)) {
        return;
    }
    float d[3];
    panoramaDirection((float)g.x + 0.5f, (float)g.y + 0.5f, (float)w, (float)h, 0, d);
    const float3 ray = (float3)(d[0], d[1], d[2]);
    int chosen = -1;
    float bestAxis = -2.0f;
    float2 position = (float2)(0.0f);
    for (int j = 0; j < count; ++j) {
        const float3 v = ixaWorldToCamera(poses, j, ray);
        const LensDescriptor lens = lenses[j];
        float px = 0.0f;
        float py = 0.0f;
        if (lensProject(&lens, v.x, v.y, v.z, &px, &py) != 0 && v.z > bestAxis) {
            bestAxis = v.z;
            chosen = j;
            position = (float2)(px, py);
        }
    }
    float4 front = (float4)(0.0f);
    float4 frontDepth = (float4)(0.0f);
    float4 back = (float4)(0.0f);
    float4 backDepth = (float4)(0.0f);
    if (chosen >= 0) {
        const LensDescriptor lens = lenses[chosen];
        const float toArray = (float)get_image_width(colours) / lens.imageWidth;
        float4 depth = read_imagef(depths, ixaNearest, (float4)((position + 0.5f) * toArray, (float)chosen, 0.0f));
        if (ixaDepthValid(depth)) {
            const float3 point = depth.x * ray - ixaCameraCentre(inversePoses, chosen);
            const float3 v = ixaWorldToCamera(poses, chosen, point);
            float px = 0.0f;
            float py = 0.0f;
            if (lensProject(&lens, v.x, v.y, v.z, &px, &py) != 0) {
                position = (float2)(px, py);
                depth = read_imagef(depths, ixaNearest, (float4)((position + 0.5f) * toArray, (float)chosen, 0.0f));
            }
        }
        const float4 at = (float4)((position + 0.5f) * toArray, (float)chosen, 0.0f);
        front = read_imagef(colours, ixaLinear, at);
        front.w = 1.0f;
        frontDepth = ixaDepthValid(depth) ? ixaDepthValue(depth.x) : (float4)(0.0f);
        back = front;
        backDepth = frontDepth;
        const float4 cached = read_imagef(depthCache, ixaNearest, at);
        if (ixaDepthValid(cached) && cached.x < 1e30f && (!ixaDepthValid(depth) || cached.x > 1.05f * depth.x)) {
            back = read_imagef(colourCache, ixaNearest, at);
            back.w = 1.0f;
            backDepth = ixaDepthValue(cached.x);
        }
    }
    write_imagef(colour0, g, front);
    write_imagef(depth0, g, frontDepth);
    write_imagef(colour1, g, back);
    write_imagef(depth1, g, backDepth);
}
