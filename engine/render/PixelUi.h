#pragma once
// The interface of a frame drawn on the CPU into a window's own pixels, as
// the OpenGL device draws it: for the first frame of the app, shown while the
// drawing driver is still starting, so that the frames the device draws next
// continue it without a visible jump.
#include <cstdint>

#include "engine/render/RenderFrame.h"

namespace tw {

// Byte order of a 32-bit pixel in memory: RGBA (r, g, b, a) or BGRX (b, g, r,
// unused; what an X11 window surface of 24-bit depth holds,
// SDL_PIXELFORMAT_RGB888 / XRGB8888 on little-endian).
enum class PixelOrder { Rgba, Bgrx };

// Draws a frame's interface: the window cleared to opaque black, then every
// UiBatch of f.uiBatches in order (text and untextured batches sample f.font's
// atlas as coverage, textured batches their Texture's RGBA, both bilinear and
// clamped at the edges), each triangle alpha blended (source alpha, one minus
// source alpha, alpha included) over what is there. `pixels` holds f.height
// rows of `pitch` bytes, the first row at the top of the window (interface
// positions count y up from the bottom). Returns false, drawing nothing, when
// the frame has 3D views (those need the GPU) or no pixels to draw into.
bool drawUiPixels(const RenderFrame& f, uint8_t* pixels, int pitch, PixelOrder order);

}  // namespace tw
