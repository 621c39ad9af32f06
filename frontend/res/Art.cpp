/*
 * Maps each loader's one known resource number to an image made from embedded PNG bytes.
 */
#include "frontend/res/Art.h"

#include "frontend/res/ArtData.h"
#include "frontend/res/Resource.h"

platform::ui::Image LoadBitmapResource(int id)
{
    if (id != IDB_FRONTEND)
        return {};
    // sizeof needs the real array here; a pointer would give only its own size.
    return platform::ui::Image::FromData(kFrontEndPng, sizeof kFrontEndPng);
}

platform::ui::Image LoadIconResource(int id)
{
    if (id != IDI_FRONTEND)
        return {};
    return platform::ui::Image::FromData(kFrontEndIconPng, sizeof kFrontEndIconPng);
}
