// What gluepack carries inside itself: the setup program image (with its
// configuration placeholder) and the built-in backdrop images, the demo's.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/gluepack/manifest.h"

namespace gluepack {

std::vector<uint8_t> setupProgramImage();
BackdropImages builtInBackdrop();

}  // namespace gluepack
