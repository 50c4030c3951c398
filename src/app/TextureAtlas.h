#pragma once

namespace dovrek {

// Sizes the scene graph's texture atlas for what the windows put in it: icons,
// logos and card pictures. Qt sizes the atlas after the window (2048 x 1024
// for the 1280 x 800 main window, 4096 x 2048 when maximised on a 4K screen),
// which a software renderer has to allocate and clear before the first frame
// that shows an image. A 512 x 512 atlas holds images up to 256 pixels and
// more atlases follow when it fills; larger images get textures of their own
// either way. Call before the first window is made; a size set in the
// environment wins.
void sizeTextureAtlas();

} // namespace dovrek
