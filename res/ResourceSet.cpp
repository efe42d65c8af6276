/*
 * Gathers the program's resource tables into one set.
 */
#include "res/Resources.h"

const ResourceSet& AfxGetResourceSet()
{
    // Built at the first call and kept until the program ends, so the reference stays valid for
    // callers that hold on to it.
    static const ResourceSet resources = { kDialogs, kStrings, kIcons, kBitmaps, kAccelerators };
    return resources;
}
