// The blobs are pulled in by the assembler; CMake passes their paths and rebuilds
// this file when one of them changes.
#include "tools/gluepack/embedded_data.h"

#ifdef _WIN32
// PE/COFF targets name their read-only data section .rdata, with the "dr" flags (data, read-only).
// Other targets use .rodata.
#define GLUEPACK_RODATA ".section .rdata,\"dr\"\n"
#else
#define GLUEPACK_RODATA ".section .rodata\n"
#endif

// Puts a start label and a name_end label around the file's bytes. Both are global so the
// declarations below can bind to them, and end minus start is the file's exact size. .balign 16
// aligns each blob's first byte.
#define GLUEPACK_BLOB(name, path)           \
  ".globl " #name "\n"                      \
  ".globl " #name "_end\n"                  \
  ".balign 16\n" #name ":\n"                \
  ".incbin \"" path "\"\n" #name "_end:\n"

// The trailing ".text" switches the assembler back to code, so whatever the compiler emits after
// this block does not land in the read-only section.
__asm__(GLUEPACK_RODATA
        GLUEPACK_BLOB(gluepack_setup, GLUEPACK_SETUP_IMAGE)
        GLUEPACK_BLOB(gluepack_blue, GLUEPACK_BACKDROP_DIR "/blue.bmp")
        GLUEPACK_BLOB(gluepack_dimension, GLUEPACK_BACKDROP_DIR "/dimension.bmp")
        GLUEPACK_BLOB(gluepack_logo, GLUEPACK_BACKDROP_DIR "/logo.bmp")
        GLUEPACK_BLOB(gluepack_velmora, GLUEPACK_BACKDROP_DIR "/velmora.bmp")
        GLUEPACK_BLOB(gluepack_topshadow, GLUEPACK_BACKDROP_DIR "/topshadow.bmp")
        GLUEPACK_BLOB(gluepack_orange, GLUEPACK_BACKDROP_DIR "/orange.bmp")
        GLUEPACK_BLOB(gluepack_bluewhite, GLUEPACK_BACKDROP_DIR "/bluewhite.bmp")
        GLUEPACK_BLOB(gluepack_whiteblue, GLUEPACK_BACKDROP_DIR "/whiteblue.bmp")
        ".text\n");

// Declared with their assembler names, so no platform prefixes an underscore.
#define GLUEPACK_DECLARE(name)                           \
  extern "C" const uint8_t name[] __asm__(#name);        \
  extern "C" const uint8_t name##_end[] __asm__(#name "_end");
// Each blob yields a pair of arrays whose addresses mark where its bytes begin and end.
GLUEPACK_DECLARE(gluepack_setup)
GLUEPACK_DECLARE(gluepack_blue)
GLUEPACK_DECLARE(gluepack_dimension)
GLUEPACK_DECLARE(gluepack_logo)
GLUEPACK_DECLARE(gluepack_velmora)
GLUEPACK_DECLARE(gluepack_topshadow)
GLUEPACK_DECLARE(gluepack_orange)
GLUEPACK_DECLARE(gluepack_bluewhite)
GLUEPACK_DECLARE(gluepack_whiteblue)

namespace gluepack {

// Returns a fresh copy of the embedded image, start label to end label, so the caller may patch it
// without touching the read-only original.
std::vector<uint8_t> setupProgramImage() {
  return std::vector<uint8_t>(gluepack_setup, gluepack_setup_end);
}

BackdropImages builtInBackdrop() {
  // In the order of backdropImageNames.
  const uint8_t* const spans[BACKDROP_IMAGE_COUNT][2] = {
      {gluepack_blue, gluepack_blue_end},           {gluepack_dimension, gluepack_dimension_end},
      {gluepack_logo, gluepack_logo_end},           {gluepack_velmora, gluepack_velmora_end},
      {gluepack_topshadow, gluepack_topshadow_end}, {gluepack_orange, gluepack_orange_end},
      {gluepack_bluewhite, gluepack_bluewhite_end}, {gluepack_whiteblue, gluepack_whiteblue_end}};
  BackdropImages images;
  // Each image is copied into its own vector. An empty file gives an empty vector, since its two
  // labels then share one address.
  for (int i = 0; i < BACKDROP_IMAGE_COUNT; i++)
    images.bytes[(size_t)i].assign(spans[i][0], spans[i][1]);
  return images;
}

}  // namespace gluepack
