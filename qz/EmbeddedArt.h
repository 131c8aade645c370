#pragma once
#include "qz/ArtStore.h"

namespace qz
{

// The art embedded in this program (every file under resources/art, namespace QZArt).
const ArtSource& embeddedArtSource();

} // namespace qz
