// The program's own configuration record. Until a product is packed it holds the
// placeholder marker "GLU1" "GLU2" (the magic and length fields) and zeros; the
// setup builder writes the header and the enciphered body over it in the program
// file. Aligned to 16 so that the 8 marker bytes never straddle a 16384-byte
// chunk of the file (sections start on file-alignment boundaries).
#include "startup/installer_config.h"

alignas(16) InstallerConfig installerConfig = {{'G', 'L', 'U', '1'}, 0x32554C47, {0}, {0}, {0},
                                               {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0},
                                               {0}, 0, 0, 0, 0};
