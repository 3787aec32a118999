// The program's own configuration record. Until a product is packed it holds the
// placeholder marker, the words 0x474C5531 and 0x474C5532 ("GLU1" "GLU2"; file
// bytes 31 55 4C 47 32 55 4C 47) in the magic and length fields, and zeros; the
// setup builder writes the header and the enciphered body over it in the program
// file. Aligned to 16 so that the 8 marker bytes never straddle a 16384-byte
// chunk of the file (sections start on file-alignment boundaries).
#include "archive/glue_archive.h"
#include "startup/installer_config.h"

alignas(16) InstallerConfig installerConfig = {
    {(uint8_t)PLACEHOLDER_WORD1, (uint8_t)(PLACEHOLDER_WORD1 >> 8),
     (uint8_t)(PLACEHOLDER_WORD1 >> 16), (uint8_t)(PLACEHOLDER_WORD1 >> 24)},
    (int32_t)PLACEHOLDER_WORD2, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {0},
    {0}, 0, 0, 0, 0};
