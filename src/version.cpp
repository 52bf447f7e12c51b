// SPDX-License-Identifier: Zlib
// version.cpp: the version of the library itself, for applications that
// check at run time what they were linked with.
#include "zamoku.h"

const SDL_version *ZAMOKU_Linked_Version(void)
{
    static const SDL_version linked = {ZAMOKU_MAJOR_VERSION, ZAMOKU_MINOR_VERSION, ZAMOKU_PATCHLEVEL};
    return &linked;
}
