/* The background model of the flow filter: per flow a background flow and grey view learned
 * while the rig stands still. A background grey value of -999 marks a dropped model (the host
 * writes it); a mask of 1 means "the view differs from the background, trust the current flow".
 * Uses the helpers of flowfilter.cl, which the program reads before this file. */

/* Where the host dropped the model, the background holds no value. */
inline int ixaNoBackground(float grey)
{
    return grey < -1.0f;
}

/* Left-right check of a pair: following the flow into the partner view and the partner's flow
 * back lands within one pixel of the start. */
inline int ixaPairConsistent(__read_only image2d_t flow, __read_only image2d_t partner, int2 p)
{
    const float2 f = ixaFlowAt(flow, p);
    const int2 q = ixaNearestPixel(p, f);
    if (!ixaInside(q, get_image_width(flow), get_image_height(flow))) {
        return 0;
    }
    return length(f + ixaFlowAt(partner, q)) <= 1.0f;
}

/* Background subtraction of the grey view: 1 where it departs from the background by more than
 * the threshold or where there is no background, 0 where it matches. */
__kernel void backgroundChangeFilter(__read_only image2d_t current, __read_only image2d_t background,
                                     __write_only image2d_t destination, float threshold)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float b = ixaValueAt(background, p);
    const int differs = ixaNoBackground(b) || fabs(ixaValueAt(current, p) - b) > threshold;
    const float v = differs ? 1.0f : 0.0f;
    write_imagef(destination, p, (float4)(v, v, v, 1.0f));
}

/* Selective running average (an exponential background with a gain of 1/20 per frame, updated
 * only where the pixel fits the model): where the grey view matches the background within 10/255
 * the background grey moves toward it, and the background flow too when the current flow passes
 * the left-right check against its partner; elsewhere (something passes in front) the background
 * stays. Where there is no background the current values seed it. */
__kernel void updateBackground(__read_only image2d_t flow, __read_only image2d_t partner,
                               __read_only image2d_t backgroundFlow, __read_only image2d_t grey,
                               __read_only image2d_t backgroundGrey, __write_only image2d_t newFlow,
                               __write_only image2d_t newGrey)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(newFlow), get_image_height(newFlow))) {
        return;
    }
    const float gain = 0.05f;
    const float2 f = ixaFlowAt(flow, p);
    const float g = ixaValueAt(grey, p);
    float2 bf = ixaFlowAt(backgroundFlow, p);
    float bg = ixaValueAt(backgroundGrey, p);
    if (ixaNoBackground(bg)) {
        bf = f;
        bg = g;
    } else if (fabs(g - bg) <= 10.0f / 255.0f) {
        bg = mix(bg, g, gain);
        if (ixaPairConsistent(flow, partner, p)) {
            bf = mix(bf, f, gain);
        }
    }
    write_imagef(newFlow, p, (float4)(bf, 0.0f, 1.0f));
    write_imagef(newGrey, p, (float4)(bg, bg, bg, 1.0f));
}

/* Mask-weighted fusion of a flow with its background: the mask (1 where the view departs from
 * the background) weighs the current flow, the rest comes from the background flow, which many
 * still frames made steadier. A background flow that fails its own left-right check against the
 * partner's background gives way to the current flow; the current flow is taken as it is, so
 * its own partner only belongs to the call. */
__kernel void fuseBackground(__read_only image2d_t flow, __read_only image2d_t partner,
                             __read_only image2d_t backgroundFlow, __read_only image2d_t backgroundPartner,
                             __read_only image2d_t mask, __write_only image2d_t destination)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float m = clamp(ixaValueAt(mask, p), 0.0f, 1.0f);
    if (!ixaPairConsistent(backgroundFlow, backgroundPartner, p)) {
        m = 1.0f;
    }
    const float2 f = mix(ixaFlowAt(backgroundFlow, p), ixaFlowAt(flow, p), m);
    write_imagef(destination, p, (float4)(f, 0.0f, 1.0f));
    (void)partner;
}
