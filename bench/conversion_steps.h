// SPDX-License-Identifier: Zlib
// Steps the conversion benchmarks take on a context without typing: a
// reading put in place, waiting for the space key, and the conversion
// dropped again, so that a measured loop holds the lookup and no romaji.
#ifndef ZAMOKU_CONVERSION_STEPS_H
#define ZAMOKU_CONVERSION_STEPS_H

#include "context.h"

inline void put_reading(ZAMOKU_Context *ctx, const ZAMOKU_Char *reading)
{
    ZAMOKU_XStr_copy_Str(ctx->reading, reading);
    ctx->reading_cursor = ctx->reading->len;
    ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
}

inline void drop_conversion(ZAMOKU_Context *ctx)
{
    ZAMOKU_DictItem_delete(ctx->dict_item);
    ctx->dict_item = nullptr;
    ctx->mode = ZAMOKU_J_KAKUTEI_MODE;
}

#endif
