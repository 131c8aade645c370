/*
 * Bundles the generated resource list, its size and its lookup function into one ArtSource, built
 * on the first call and shared by reference.
 */
#include "qz/EmbeddedArt.h"
#include "QZArt.h"

namespace qz
{

const ArtSource& embeddedArtSource()
{
    static const ArtSource source { QZArt::namedResourceList, QZArt::namedResourceListSize, &QZArt::getNamedResource };
    return source;
}

} // namespace qz
