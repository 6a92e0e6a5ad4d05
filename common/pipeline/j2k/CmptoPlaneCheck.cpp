/*
 * Builds the decoder's sample format and configuration for a plane, and judges from a
 * code-stream's header whether its image is that plane. All three steps take the resolution level
 * and must be given the same one, or the check would accept sizes the configuration does not
 * produce. No state is kept: a refusal comes back as text.
 */
#include "CmptoPlaneCheck.h"

#include <algorithm>
#include <cstdio>

namespace {

// Rounds up, so an odd side keeps its last sample: 1023 at level 1 gives (1023 + 1) >> 1 = 512,
// the same as 1024.
uint64_t atLevel(uint64_t side, int level)
{
    return (side + (uint64_t(1) << level) - 1) >> level;
}

std::string described(const cmpto_j2k_dec_img_info& info)
{
    char line[200];
    std::snprintf(line, sizeof(line), "%u x %u samples at (%u, %u) of %u bits%s, sampled %u x %u, %u tiles of %u x %u",
                  info.width, info.height, info.x0, info.y0, info.precision, info.is_signed ? " signed" : "",
                  info.subsampling_x, info.subsampling_y, info.tile_count, info.tile_width, info.tile_height);
    return line;
}

} // namespace

cmpto_j2k_dec_comp_format CmptoPlaneCheck::sampleFormat(int level)
{
    return cmpto_j2k_dec_comp_format{0, CMPTO_J2K_DEC_SAMPLE_UINT16, 0, 1, uint64_t(fullSide >> level), precision, 0, 1,
                                     1};
}

cmpto_j2k_dec_cfg* CmptoPlaneCheck::createDecodeConfig(cmpto_j2k_dec_ctx* context, int level)
{
    cmpto_j2k_dec_cfg* cfg = nullptr;
    if (cmpto_j2k_dec_cfg_create(context, &cfg) != 0) {
        return nullptr;
    }
    const cmpto_j2k_dec_comp_format format = sampleFormat(level);
    bool ok = cmpto_j2k_dec_cfg_set_samples_format(cfg, &format, 1) == 0;
    if (ok && level != 0) {
        ok = cmpto_j2k_dec_cfg_set_restriction(cfg, 0, 0, 0, 0, level, 0, 0, 0, 0) == 0;
    }
    // A half-set configuration is destroyed here, so the caller gets either a complete one or
    // null.
    if (!ok) {
        cmpto_j2k_dec_cfg_destroy(cfg);
        return nullptr;
    }
    return cfg;
}

std::string CmptoPlaneCheck::mismatch(const cmpto_j2k_dec_img_info& info, uint32_t planeWidth, uint32_t planeHeight,
                                      int level)
{
    // The tile bound shrinks with the image: one 20 samples wide passes with tiles 20 wide, one
    // 1024 wide needs at least 32.
    const bool fits = info.x0 == 0 && info.y0 == 0 && atLevel(info.width, level) == planeWidth &&
                      atLevel(info.height, level) == planeHeight && info.precision == precision && !info.is_signed &&
                      info.subsampling_x == 1 && info.subsampling_y == 1 && info.tile_x0 == 0 && info.tile_y0 == 0 &&
                      info.tile_width >= std::min(minTileSide, info.width) &&
                      info.tile_height >= std::min(minTileSide, info.height);
    if (fits) {
        return std::string();
    }
    char plane[120];
    std::snprintf(plane, sizeof(plane), "; the plane takes %u x %u samples of %u bits%s", planeWidth, planeHeight,
                  precision, level > 0 ? " from an image of twice the size" : "");
    return described(info) + plane;
}
